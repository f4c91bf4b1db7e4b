"""Notifications and prompts as Python callables, handlers that raise, and Ctrl-C in a
long call."""

import os
import shutil
import signal
import subprocess
import sys
import textwrap
import wave

import pytest

from wavs import write_wav


def test_progress_rises_to_100(sorcom, base):
    wav = os.path.join(base, "tone.wav")
    write_wav(wav, frames=20000)  # 40000 bytes: ten blocks
    synth = sorcom.synths()[0]
    progress, statuses = [], []
    sorcom.set_progress_handler(lambda percent, status: progress.append((percent, status)))
    sorcom.set_status_handler(statuses.append)
    synth.load(wav, program=4)
    percents = [p for p, _ in progress]
    assert len(percents) >= 5
    assert percents == sorted(set(percents))  # rising, never repeated
    assert percents[-1] == 100
    assert statuses and all(s.startswith("Sending sample tone.wav (") for s in statuses)
    assert all(s in statuses for _, s in progress[1:])


def _bank_with_a_moved_sample(sorcom, base):
    """A saved bank whose sample's WAV file has since moved to sub.wav."""
    synth = sorcom.synths()[0]
    first, moved = os.path.join(base, "first.wav"), os.path.join(base, "sub.wav")
    write_wav(first, frames=3000)
    made = synth.load(first, program=7)
    bank = os.path.join(base, "bank.sbf")
    synth.save_bank(bank)
    shutil.move(first, moved)
    synth.reset()
    return synth, bank, made.sample_headers[0], first, moved


def _frames(path):
    with wave.open(path) as w:
        return w.readframes(w.getnframes())


# (the message box's answer or no handler, the open-file answer: "sub" for the moved file)
PROMPTS = [("ok", "sub", True), ("ok", None, False), ("cancel", "sub", False),
           (True, "sub", True), (None, "sub", False), ("no handler", None, False)]


@pytest.mark.parametrize("box_answer,file_answer,downloaded", PROMPTS)
def test_a_missing_sample_is_asked_of_python(sorcom, base, box_answer, file_answer, downloaded):
    synth, bank, number, first, moved = _bank_with_a_moved_sample(sorcom, base)
    boxes, requests, changed = [], [], []
    if box_answer != "no handler":
        sorcom.set_message_box_handler(lambda box: boxes.append(box) or box_answer)
        sorcom.set_open_file_handler(
            lambda request: requests.append(request) or (moved if file_answer else None))
    sorcom.set_memory_changed_handler(lambda: changed.append(1))
    synth.open_bank(bank)
    if box_answer != "no handler":
        (box,) = boxes
        assert "first.wav cannot be found" in box.text
        assert box.buttons == ("ok", "cancel") and box.safe_answer == "cancel"
        asked = box_answer in ("ok", True)
        assert [r.initial_name for r in requests] == (["first.wav"] if asked else [])
        if asked:
            assert requests[0].title == "Load WAV File"
            assert ("WAV Files (*.WAV)", "*.WAV") in requests[0].filters
    assert changed  # the bank send tells that the synth's memory changed
    assert (sorcom.emulator.sample_data(number) == _frames(moved)) is downloaded
    assert synth.sample_headers[number].file == (moved if downloaded else first)


def _raise_in_progress(sorcom, synth, base):
    def handler(percent, status):
        raise ValueError("from the progress handler")

    sorcom.set_progress_handler(handler)
    wav = os.path.join(base, "tone.wav")
    write_wav(wav, frames=5000)
    return lambda: synth.load(wav, program=6)


def _raise_in_message_box(sorcom, synth, base):
    synth, bank, number, first, moved = _bank_with_a_moved_sample(sorcom, base)

    def handler(box):
        raise RuntimeError("from the message box handler")

    sorcom.set_message_box_handler(handler)
    sorcom.set_open_file_handler(lambda request: pytest.fail("the safe answer was not taken"))
    return lambda: synth.open_bank(bank)


def _too_long_a_path(sorcom, synth, base):
    synth, bank, number, first, moved = _bank_with_a_moved_sample(sorcom, base)
    sorcom.set_message_box_handler(lambda box: "ok")
    sorcom.set_open_file_handler(lambda request: "/" + "x" * 5000)
    return lambda: synth.open_bank(bank)


def _not_an_answer(sorcom, synth, base):
    synth, bank, number, first, moved = _bank_with_a_moved_sample(sorcom, base)
    sorcom.set_message_box_handler(lambda box: "maybe")
    sorcom.set_open_file_handler(lambda request: pytest.fail("the safe answer was not taken"))
    return lambda: synth.open_bank(bank)


RAISING = [(_raise_in_progress, ValueError, 6), (_raise_in_message_box, RuntimeError, 7),
           (_too_long_a_path, ValueError, 7), (_not_an_answer, ValueError, 7)]


@pytest.mark.parametrize("arrange,raised,program", RAISING, ids=[r[0].__name__ for r in RAISING])
def test_a_raising_handler_is_raised_after_the_call(sorcom, base, arrange, raised, program):
    synth = sorcom.synths()[0]
    operation = arrange(sorcom, synth, base)
    with pytest.raises(raised):
        operation()
    # The call ran to its end with the safe answers: what it made is there.
    (header,) = synth.keymaps[synth.programs[program].keymaps[0]].sample_headers
    assert synth.sample_headers[header].file is not None
    sorcom.set_progress_handler(None)
    sorcom.set_message_box_handler(None)
    sorcom.set_open_file_handler(None)
    assert synth.free_memory().patch > 0  # and the next call goes on as ever


def _child(code, env):
    """A Python program with Ctrl-C as a terminal gives it."""
    return subprocess.Popen(
        [sys.executable, "-c", textwrap.dedent(code)], stdout=subprocess.PIPE,
        stderr=subprocess.PIPE, text=True, env=env,
        preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))


HALTED = """
    import sorcom
    synth = sorcom.synths()[0]
    synth.load(%r, program=7)
    synth.save_bank(%r)
    sorcom.emulator.set_wire_pacing(True)
    statuses = []
    def status(text):
        if text.startswith("Loading samples to") and not statuses:
            print("started", flush=True)
        if statuses or text.startswith("Loading samples to"):
            statuses.append(text)
    sorcom.set_status_handler(status)
    try:
        synth.open_bank(%r)
        print("not interrupted")
    except KeyboardInterrupt:
        print("interrupted")
    print("programs sent" if any(s.startswith("Loading programs") for s in statuses) else
          "programs not sent")
    sorcom.emulator.set_wire_pacing(False)
    sorcom.set_status_handler(None)
    percents = []
    sorcom.set_progress_handler(lambda percent, status: percents.append(percent))
    synth.load(%r, program=8)
    print("next", max(percents))
"""


def test_ctrl_c_halts_a_long_operation(sorcom, base, env, example_wav):
    bank = os.path.join(base, "bank.sbf")
    child = _child(HALTED % (example_wav, bank, bank, example_wav), env)
    assert child.stdout.readline() == "started\n"
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=120)
    assert child.returncode == 0, err
    # The bank send stopped before its last phase, and the halt was cleared for the
    # next operation, whose notifications arrive again.
    assert out.split("\n")[:3] == ["interrupted", "programs not sent", "next 100"]
    assert "sorcom: " in err and "(Ctrl-C again to quit at once)" in err


DOWNLOAD = """
    import sorcom
    synth = sorcom.synths()[0]
    sorcom.emulator.set_wire_pacing(True)
    started = []
    def progress(percent, status):
        if not started:
            started.append(1)
            print("started", flush=True)
    sorcom.set_progress_handler(progress)
    synth.load(%r, program=3)
    print("ended")
"""


def test_a_second_ctrl_c_ends_the_program(sorcom, env, example_wav):
    child = _child(DOWNLOAD % example_wav, env)
    assert child.stdout.readline() == "started\n"
    child.send_signal(signal.SIGINT)
    line = child.stderr.readline()
    while line == "\n":
        line = child.stderr.readline()
    assert "a sample download cannot be cut" in line
    child.send_signal(signal.SIGINT)
    out, _ = child.communicate(timeout=120)
    assert child.returncode == -signal.SIGINT
    assert "ended" not in out


def test_a_handler_may_halt_the_operation_it_watches(sorcom, base, example_wav):
    synth = sorcom.synths()[0]
    synth.load(example_wav, program=7)
    bank = os.path.join(base, "bank.sbf")
    synth.save_bank(bank)
    statuses = []

    def status(text):
        statuses.append(text)
        if text.startswith("Loading samples to"):
            sorcom.halt()

    sorcom.set_status_handler(status)
    synth.open_bank(bank)
    assert any(s.startswith("Loading samples to") for s in statuses)
    assert not any(s.startswith("Loading programs to") for s in statuses)
    sorcom.set_status_handler(None)
    percents = []
    sorcom.set_progress_handler(lambda percent, text: percents.append(percent))
    synth.load(example_wav, program=8)
    assert percents[-1] == 100  # the next operation clears the halt
