"""The synth bank and the scratch bank from Python: listing, loading WAV files and
reading them back from the emulated synth, bank files byte for byte against the tool's,
copies and transfers."""

import os
import wave

import pytest

from wavs import channel_bytes, write_wav

KINDS = [("programs", "programs"), ("keymaps", "keymaps"), ("sample_headers", "headers")]


@pytest.mark.parametrize("table,command", KINDS)
def test_listing_matches_the_tool(sorcom_service, tool, base, example_wav, table, command):
    synth = sorcom_service.synths()[0]
    synth.load(example_wav, program=5)
    listed = [(r.number, r.name, r.size, r.dirty) for r in getattr(synth, table)]
    by_tool = [(e["number"], e["name"], e["bytes"], e["dirty"]) for e in tool(command, "list")]
    assert listed == by_tool
    assert len(getattr(synth, table)) == len(by_tool)
    if table == "sample_headers":
        external = [r.number for r in synth.sample_headers if r.file is not None]
        assert external == [e["number"] for e in tool(command, "list") if e["external"]]


def test_records_decode_as_the_tool_shows_them(sorcom_service, tool, base):
    wav = os.path.join(base, "loop.wav")
    write_wav(wav, channels=1, bits=16, frames=2000, loop=(100, 900))
    synth = sorcom_service.synths()[0]
    made = synth.load(wav, program=9, root_key=69, loop=True)
    program = synth.programs[9]
    shown = tool("programs", "show", "9")
    assert (program.layers, list(program.keymaps)) == (shown["layers"], shown["keymaps"])
    keymap = synth.keymaps[made.keymaps[0]]
    assert list(keymap.sample_headers) == shown["plays"][0]["sample_headers"]
    header = synth.sample_headers[made.sample_headers[0]]
    shown = tool("headers", "show", str(header.number))
    assert (header.end, header.loop_start, header.loop is not None, header.amplitude,
            header.pitch, header.file) == (shown["end_byte"], shown["loop_start_byte"],
                                           shown["looped"], shown["amplitude_adjust"],
                                           shown["pitch"], shown["file"])


@pytest.mark.parametrize("channels,bits,loop", [(1, 16, None), (2, 8, None), (1, 8, (100, 900))])
def test_a_loaded_wav_reads_back_from_the_synth(sorcom, base, channels, bits, loop):
    wav = os.path.join(base, "tone.wav")
    data = write_wav(wav, channels=channels, bits=bits, frames=2000, loop=loop)
    synth = sorcom.synths()[0]
    made = synth.load(wav, program=10, root_key=69, loop=loop is not None)
    assert made.program == 10
    assert len(made.sample_headers) == len(made.keymaps) == channels
    assert synth.programs[10].keymaps == made.keymaps
    width = bits // 8
    for channel, (number, keymap) in enumerate(zip(made.sample_headers, made.keymaps)):
        header = synth.sample_headers[number]
        assert (header.file, header.rate, header.bits, header.format_bits) == (wav, 22050, bits,
                                                                                bits)
        expected_loop = None if loop is None else (width * loop[0], width * loop[1])
        assert header.loop == expected_loop
        assert header.end == (width * loop[1] if loop else width * 2000)
        assert synth.keymaps[keymap].sample_headers == (number,)
        # What the synth itself holds: the header's name and the downloaded samples.
        assert synth.sample_name(number) == header.name
        assert sorcom.emulator.sample_data(number) == channel_bytes(data, channels, bits, channel)


@pytest.mark.parametrize("note,numbers", [(35, (302,)), (34, (316, 78))])
def test_a_drum_load_replaces_the_kits_samples(sorcom, base, note, numbers):
    wav = os.path.join(base, "drum.wav")
    data = write_wav(wav, frames=500)
    synth = sorcom.synths()[0]
    made = synth.load_drum(wav, note)
    assert made == sorcom.Loaded(None, numbers, ())
    for number in numbers:
        assert synth.sample_headers[number].file == wav
        assert sorcom.emulator.sample_data(number) == data


@pytest.mark.parametrize("channels", [1, 2])
def test_a_scratch_load_makes_what_a_synth_load_makes(sorcom, base, channels):
    wav = os.path.join(base, "tone.wav")
    write_wav(wav, channels=channels, frames=700)
    synth, scratch = sorcom.synths()[0], sorcom.scratch_bank()
    in_synth = synth.load(wav, program=3)
    in_scratch = scratch.load(wav, program=3)
    assert in_scratch == in_synth
    assert scratch.programs[3].bytes == synth.programs[3].bytes
    for k in in_synth.keymaps:
        assert scratch.keymaps[k].bytes == synth.keymaps[k].bytes
    for n in in_synth.sample_headers:
        assert scratch.sample_headers[n].bytes == synth.sample_headers[n].bytes
        assert scratch.sample_headers[n].file == wav
    assert scratch.dirty


def test_a_saved_bank_equals_the_tools_bank_save(sorcom_service, tool, base, example_wav):
    synth, scratch = sorcom_service.synths()[0], sorcom_service.scratch_bank()
    synth.load(example_wav, program=7)
    ours, theirs = os.path.join(base, "ours.sbf"), os.path.join(base, "theirs.sbf")
    synth.save_bank(ours)
    tool("bank", "save", "-o", theirs)
    with open(ours, "rb") as a, open(theirs, "rb") as b:
        saved = a.read()
        assert saved == b.read()
    assert synth.current_bank == theirs
    # Reopened into the scratch bank, the file gives the synth bank's records back, and
    # saves to the same bytes as the tool's save of the scratch bank.
    scratch.open_bank(ours)
    for table in ("programs", "keymaps", "sample_headers"):
        assert [r.bytes for r in getattr(scratch, table)] == [r.bytes for r in getattr(synth, table)]
    again, by_tool = os.path.join(base, "again.sbf"), os.path.join(base, "tool-scratch.sbf")
    scratch.save_bank(again)
    tool("bank", "save", "--scratch", "-o", by_tool)
    with open(again, "rb") as a, open(by_tool, "rb") as b:
        assert a.read() == b.read()
    # Reopened into the synth, the sample is downloaded again from its file.
    loaded = synth.programs[7]
    synth.reset()
    assert synth.programs[7] != loaded
    synth.open_bank(ours)
    assert synth.programs[7] == loaded
    number = loaded.keymaps[0]
    header = synth.keymaps[number].sample_headers[0]
    with wave.open(example_wav) as w:
        frames = w.readframes(w.getnframes())
    assert sorcom_service.emulator.sample_data(header) == frames
    assert synth.sample_headers[header].file == example_wav


def test_copies_and_transfers(sorcom, example_wav):
    synth, scratch = sorcom.synths()[0], sorcom.scratch_bank()
    made = synth.load(example_wav, program=12)
    synth.copy_to_scratch()
    assert scratch.programs.numbers() == synth.programs.numbers()
    scratch.clear()
    assert len(scratch.programs) == 0
    synth.transfer_to_scratch(12, slot=40)
    moved = scratch.programs[40]
    assert [scratch.keymaps[k].sample_headers for k in moved.keymaps] == [made.sample_headers]
    synth.reset()
    assert sorcom.emulator.sample_data(made.sample_headers[0]) is None
    synth.transfer_from_scratch(40, number=20)
    back = synth.programs[20]
    (header,) = synth.keymaps[back.keymaps[0]].sample_headers
    assert synth.sample_headers[header].file == example_wav
    assert sorcom.emulator.sample_data(header) is not None


def test_items_are_inserted_and_deleted(sorcom, base, example_wav):
    scratch = sorcom.scratch_bank()
    made = scratch.load(example_wav, program=2)
    (number,) = made.sample_headers
    header = scratch.sample_headers[number]
    twin = scratch.sample_headers.free_number()
    scratch.sample_headers.insert(header, twin)
    scratch.add_alias(twin, number)
    assert scratch.sample_headers[twin].number == twin
    assert scratch.sample_headers[twin].alias_target == number
    assert scratch.sample_headers[twin].file == example_wav
    with pytest.raises(sorcom.ItemError) as failed:
        del scratch.sample_headers[number]  # a keymap plays it
    assert failed.value.code is None
    del scratch.programs[2]
    del scratch.keymaps[made.keymaps[0]]
    assert 2 not in scratch.programs and scratch.programs.get(2) is None
    with pytest.raises(KeyError):
        scratch.programs[2]


def test_a_load_without_a_program_number_takes_a_free_one(sorcom, example_wav):
    scratch, synth = sorcom.scratch_bank(), sorcom.synths()[0]
    assert [scratch.load(example_wav).program for _ in range(3)] == [0, 1, 2]
    del scratch.programs[1]
    assert scratch.load(example_wav).program == 1
    # The default bank holds programs 0-127: a number must be given.
    with pytest.raises(sorcom.ItemError) as taken:
        synth.load(example_wav)
    assert taken.value.code is None and "give the number" in taken.value.text
