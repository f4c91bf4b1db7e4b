"""The examples of docs/python.md run as written: the first example and the recipe that
makes a bank file from a folder of WAV files."""

import os
import re
import subprocess
import sys
import wave

from conftest import SOURCE_DIR
from wavs import channel_bytes, write_wav


def _examples():
    with open(os.path.join(SOURCE_DIR, "docs", "python.md")) as f:
        return re.findall(r"```python\n(.*?)```", f.read(), re.S)


def _run(code, args, env, cwd):
    proc = subprocess.run([sys.executable, "-c", code, *args], capture_output=True, text=True,
                          env=env, cwd=cwd, timeout=120)
    assert proc.returncode == 0, proc.stderr
    return proc.stdout


def test_the_first_example(sorcom, base, env):
    first = _examples()[0]
    assert len(first.strip().split("\n")) == 5
    write_wav(os.path.join(base, "piano.wav"), frames=3000)
    out = _run(first, [], env, base).split("\n")
    assert out[0].startswith("[(0, 'ROM Program 000'), (1, 'ROM Program 001')")
    assert out[1] == "Loaded(program=5, sample_headers=(330,), keymaps=(130,))"
    scratch = sorcom.scratch_bank()
    scratch.open_bank(os.path.join(base, "my-bank.sbf"))
    assert scratch.programs[5].name == "piano.wav"


def test_the_recipe_makes_a_bank_a_synth_plays(sorcom, base, env):
    recipe = _examples()[1]
    folder = os.path.join(base, "samples")
    os.makedirs(folder)
    made = {name: write_wav(os.path.join(folder, name), channels=channels, frames=800 * (i + 1))
            for i, (name, channels) in enumerate([("a.wav", 1), ("b.wav", 2), ("c.wav", 1)])}
    bank = os.path.join(base, "samples.sbf")
    out = _run(recipe, [folder, bank], dict(env, SORCOM_SERVICE="off"), base)
    assert out.count("\n") == 3
    synth = sorcom.synths()[0]
    synth.open_bank(bank)
    for number, name in enumerate(sorted(made)):
        program = synth.programs[number]
        assert program.name == name
        headers = [synth.keymaps[k].sample_headers[0] for k in program.keymaps]
        channels = len(headers)
        with wave.open(os.path.join(folder, name)) as w:
            assert w.getnchannels() == channels
        for channel, header in enumerate(headers):
            assert synth.sample_headers[header].file == os.path.realpath(os.path.join(folder, name))
            assert sorcom.emulator.sample_data(header) == channel_bytes(made[name], channels, 16,
                                                                        channel)
