"""Two Python programs on one service: each sees what the other did, their operations
run side by side, and one's handlers never see the other's calls."""

import json
import os
import signal
import subprocess
import sys
import textwrap
import time

from conftest import run_python, service_pid
from wavs import write_wav

OTHER = """
    import json, sorcom, sys
    synth = sorcom.synths()[0]
    program = synth.programs[7]
    print(json.dumps({"bytes": program.bytes.hex(), "clients": sorcom.reference_count(),
                      "file": synth.sample_headers[330].file}))
"""


def test_a_second_program_sees_the_first_ones_load(sorcom_service, example_wav):
    synth = sorcom_service.synths()[0]
    synth.load(example_wav, program=7)
    seen = json.loads(run_python(OTHER))
    assert bytes.fromhex(seen["bytes"]) == synth.programs[7].bytes
    assert seen["file"] == example_wav
    assert seen["clients"] == 2  # this program and the other one
    assert sorcom_service.reference_count() == 1


LOADER = """
    import json, sorcom, sys
    synth = sorcom.synths()[0]
    print("ready", flush=True)
    sys.stdin.readline()
    made = synth.load(sys.argv[1], program=int(sys.argv[2]))
    print(json.dumps({"made": made._asdict()}))
"""


def test_two_programs_load_side_by_side(sorcom_service, base):
    waves = []
    for name in ("one.wav", "two.wav", "three.wav"):
        path = os.path.join(base, name)
        write_wav(path, frames=6000)
        waves.append(path)
    synth = sorcom_service.synths()[0]
    others = [subprocess.Popen([sys.executable, "-c", textwrap.dedent(LOADER), waves[i], str(20 + i)],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
              for i in (1, 2)]
    for other in others:
        assert other.stdout.readline() == "ready\n"
    for other in others:
        other.stdin.write("go\n")
        other.stdin.flush()
    made = synth.load(waves[0], program=20)
    results = []
    for other in others:
        out, _ = other.communicate(timeout=120)
        assert other.returncode == 0
        results.append(json.loads(out))
    loads = [made._asdict()] + [r["made"] for r in results]
    assert [m["program"] for m in loads] == [20, 21, 22]
    numbers = [n for m in loads for n in m["sample_headers"]]
    assert len(set(numbers)) == 3  # each got its own sample header
    for m, wav in zip(loads, waves):
        (number,) = m["sample_headers"]
        assert synth.sample_headers[number].file == wav
        assert synth.programs[m["program"]].keymaps == tuple(m["keymaps"])


def test_a_program_carries_on_with_a_new_service(sorcom_service, base, example_wav):
    synth = sorcom_service.synths()[0]
    percents = []
    sorcom_service.set_progress_handler(lambda percent, status: percents.append(percent))
    synth.load(example_wav, program=3)
    assert percents[-1] == 100
    pid = service_pid(base)
    os.kill(pid, signal.SIGTERM)
    while service_pid(base) == pid:
        time.sleep(0.02)
    # The next calls fail as the service's death is noticed; then a new service starts.
    deadline = time.monotonic() + 10
    while sorcom_service.synth_count() != 1:
        assert time.monotonic() < deadline, "no new service"
    assert service_pid(base) not in (0, pid)
    synth = sorcom_service.synths()[0]  # the new service's synth bank is read first
    percents.clear()
    made = synth.load(example_wav, program=4)
    assert percents and percents[-1] == 100  # the notifications reach this program again
    assert synth.sample_headers[made.sample_headers[0]].file == example_wav
