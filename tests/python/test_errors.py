"""Failures: the library's result codes as sorcom.Error with the library's own text, and
bad arguments as TypeError or ValueError before anything reaches the library, which is
left as it was."""

import os

import pytest

from wavs import write_wav


def _missing_bank(base, synth, scratch):
    synth.open_bank(os.path.join(base, "nowhere.sbf"))


def _not_a_bank(base, synth, scratch):
    path = os.path.join(base, "tone.wav")
    write_wav(path)
    scratch.open_bank(path)


def _unwritable_bank(base, synth, scratch):
    synth.save_bank(os.path.join(base, "no-such-dir", "out.sbf"))


def _no_sample_memory(base, synth, scratch):
    import sorcom

    path = os.path.join(base, "tone.wav")
    write_wav(path, frames=4000)
    sorcom.emulator.set_memory_sizes(262144, 1000)
    synth.load(path, program=3)


def _number_above_the_limit(base, synth, scratch):
    path = os.path.join(base, "tone.wav")
    write_wav(path)
    synth.send_wav(path, 600)


def _no_such_program(base, synth, scratch):
    synth.transfer_to_scratch(300)


FAILURES = [
    (_missing_bank, "BankFileError", 116, "the bank file does not exist"),
    (_not_a_bank, "BankFileError", 117, "the file is not a bank file"),
    (_unwritable_bank, "BankFileError", 112, "the bank file could not be written"),
    (_no_sample_memory, "SampleError", 8, "the sample data could not be downloaded"),
    (_number_above_the_limit, "SampleError", 8, "the sample data could not be downloaded"),
    (_no_such_program, "ItemError", 134, "the synth bank holds no program under that number"),
]


@pytest.mark.parametrize("fail,family,code,text", FAILURES, ids=[f[0].__name__ for f in FAILURES])
def test_a_failure_raises_its_code_and_the_librarys_text(sorcom, base, fail, family, code, text):
    synth, scratch = sorcom.synths()[0], sorcom.scratch_bank()
    before = [r.bytes for r in synth.programs]
    with pytest.raises(getattr(sorcom, family)) as raised:
        fail(base, synth, scratch)
    error = raised.value
    assert isinstance(error, sorcom.Error)
    assert (error.code, error.text) == (code, text)
    assert error.text == sorcom.result_text(code)
    assert f"{text} (result {code})" in str(error)
    if family == "BankFileError":
        assert [r.bytes for r in synth.programs] == before


BAD_INPUT = [
    (lambda s, b, w: s.load(123, program=1), TypeError),
    (lambda s, b, w: s.load([w], program=1), TypeError),
    (lambda s, b, w: s.load(w, program=128), ValueError),
    (lambda s, b, w: s.load(w, program=True), TypeError),
    (lambda s, b, w: s.load(w, program=1, root_key=-1), ValueError),
    (lambda s, b, w: s.load_drum(w, 20), ValueError),
    (lambda s, b, w: s.save_bank("bank\0.sbf"), ValueError),
    (lambda s, b, w: s.save_bank(""), ValueError),
    (lambda s, b, w: setattr(s, "volume", 200), ValueError),
    (lambda s, b, w: setattr(s, "reverb_preset", "1"), TypeError),
    (lambda s, b, w: s.tuning.__setitem__(16, 0), ValueError),
    (lambda s, b, w: s.tuning.__setitem__(0, 101), ValueError),
    (lambda s, b, w: s.set_daughterboard_fx_preset(9), ValueError),
    (lambda s, b, w: s.program_change(16384), ValueError),
    (lambda s, b, w: s.sample_headers[1024], ValueError),
    (lambda s, b, w: s.programs.get(-1), ValueError),
    (lambda s, b, w: b.programs.insert(b"\x03\x00\x01\x00"), ValueError),
    (lambda s, b, w: b.programs.insert(bytes(22) + b"x"), ValueError),
    (lambda s, b, w: b.programs.insert(s.keymaps[0]), ValueError),
    (lambda s, b, w: b.programs.insert("a record"), TypeError),
    (lambda s, b, w: b.keymaps.insert(s.keymaps[0], 512), ValueError),
    (lambda s, b, w: b.add_alias(400, 1024), ValueError),
]


@pytest.mark.parametrize("bad,raised", BAD_INPUT)
def test_bad_input_raises_before_the_library_sees_it(sorcom, base, bad, raised):
    synth, scratch = sorcom.synths()[0], sorcom.scratch_bank()
    wav = os.path.join(base, "tone.wav")
    write_wav(wav)
    before = [r.bytes for r in synth.programs], synth.free_memory(), synth.volume
    with pytest.raises(raised):
        bad(synth, scratch, wav)
    assert ([r.bytes for r in synth.programs], synth.free_memory(), synth.volume) == before
    assert len(scratch.programs) == len(scratch.keymaps) == 0
    assert not scratch.dirty


@pytest.mark.parametrize("kind,ok,reason", [("wav", True, 0), ("text", False, 6),
                                            ("too big", False, 2)])
def test_can_download_says_why_not(sorcom, base, kind, ok, reason):
    path = os.path.join(base, "file.wav")
    if kind == "text":
        with open(path, "w") as f:
            f.write("not a WAV file\n")
    else:
        write_wav(path, frames=5000)
    if kind == "too big":
        sorcom.emulator.set_memory_sizes(262144, 5000)
    answer = sorcom.synths()[0].can_download(path)
    assert (bool(answer), answer.reason) == (ok, reason)
    assert answer.text == {0: "downloadable", 2: "not enough free sample or patch memory",
                           6: "the file does not open as a usable WAV file"}[reason]
