#!/usr/bin/python3
"""What the Python package costs beside C and the tool, on the embedded emulated synth
(a private service, settings and state directory; the service ends with the benchmark):

- the cheapest query, the synth count: sorcom.synth_count() against SORCOMGETSORVELLOSYNTHCOUNT()
  from a C program, per call, through the service and with SORCOM_SERVICE=off;
- a 1 MB WAV file loaded as a program: a Python program (`synth.load`) against
  `sorcom sample load`, each as its own process on the same service, the Python program
  without a handler and with a progress handler (then it receives every notification, as
  the tool's owner window does when it draws its progress line on a terminal: the tool is
  timed quiet and, on a pseudo-terminal, showing its progress). The goal is at most 1.1
  times the tool's time.

The synth is reset between loads so that its sample memory never runs out. Prints the
min/median/max of each and the ratio of the medians.
  bench/python_bench.py [BUILD_DIR] [RUNS]
"""
import math
import os
import pty
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import wave

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 7
SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOOL = os.path.join(BUILD, "tools", "sorcom", "sorcom")
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable

QUERY_C = r"""
#include <sorcom/sorcom.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
int main(int argc, char** argv) {
  const long n = atol(argv[1]);
  SORCOMGETSORVELLOSYNTHCOUNT();
  struct timespec a, b;
  clock_gettime(CLOCK_MONOTONIC, &a);
  unsigned sum = 0;
  for (long i = 0; i < n; ++i) sum += SORCOMGETSORVELLOSYNTHCOUNT();
  clock_gettime(CLOCK_MONOTONIC, &b);
  printf("%.9f %u\n", ((b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9) / n, sum);
  return 0;
}
"""

QUERY_PY = r"""
import sys, time, sorcom
n = int(sys.argv[1])
sorcom.synth_count()
start = time.perf_counter()
total = 0
for _ in range(n):
    total += sorcom.synth_count()
print((time.perf_counter() - start) / n, total)
"""

LOAD_PY = r"""
import sys, time, sorcom
if sys.argv[3] == "progress":
    sorcom.set_progress_handler(lambda percent, status: None)
synth = sorcom.synths()[0]
start = time.perf_counter()
synth.load(sys.argv[1], program=int(sys.argv[2]))
print(time.perf_counter() - start)
"""


def make_wav(path, size):
    """A 16-bit mono 44.1 kHz sine whose data is `size` bytes."""
    frames = size // 2
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(44100)
        w.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * 220 * i / 44100)))
                               for i in range(frames)))


def summary(name, values, unit, scale):
    print(f"{name:<44} min {min(values) * scale:9.3f} {unit}  median "
          f"{statistics.median(values) * scale:9.3f} {unit}  max {max(values) * scale:9.3f} {unit}"
          f"  ({len(values)} runs)")
    return statistics.median(values)


def environment(base, service):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("SORCOM") and k not in ("XDG_STATE_HOME", "XDG_RUNTIME_DIR")}
    run = os.path.join(base, "run")
    os.makedirs(run, mode=0o700, exist_ok=True)
    for d in ("win", "state"):
        os.makedirs(os.path.join(base, d), exist_ok=True)
    env.update(SORCOM_WINDIR=os.path.join(base, "win"), XDG_STATE_HOME=os.path.join(base, "state"),
               SORCOMD_LINGER_MS="2000", PYTHONPATH=os.path.join(BUILD, "python"),
               SORCOM_SERVICE=os.path.join(run, "sorcomd.socket") if service else "off")
    return env


def run(argv, env, inner=None, terminal=False):
    """The wall time of a program; `inner` gets the time it printed, if any. With
    `terminal` its stderr is a pseudo-terminal, read as it writes (the tool draws its
    progress line only there)."""
    master = slave = None
    if terminal:
        master, slave = pty.openpty()
    start = time.perf_counter()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE,
                            stderr=slave if terminal else subprocess.PIPE,
                            cwd=env["SORCOM_WINDIR"], text=True)
    if terminal:
        os.close(slave)
        while True:
            try:
                if not os.read(master, 65536):
                    break
            except OSError:  # the terminal's other side closed
                break
        os.close(master)
    out, _ = proc.communicate()
    elapsed = time.perf_counter() - start
    if proc.returncode != 0:
        raise subprocess.CalledProcessError(proc.returncode, argv)
    proc.stdout = out
    if inner is not None:
        inner.append(float(proc.stdout.split()[-1]))
    return elapsed


def end_service(base):
    lock = os.path.join(base, "run", "sorcomd.socket.lock")
    try:
        pid = int(open(lock).read().strip())
    except (OSError, ValueError):
        return
    deadline = time.time() + 10
    while time.time() < deadline:
        try:
            with open(f"/proc/{pid}/stat") as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    return
        except OSError:
            return
        time.sleep(0.05)
    os.kill(pid, signal.SIGTERM)


def per_call(argv, env, calls):
    out = subprocess.run(argv + [str(calls)], env=env, check=True, capture_output=True, text=True,
                         cwd=env["SORCOM_WINDIR"]).stdout.split()
    return float(out[0])


def main():
    base = tempfile.mkdtemp(prefix="sorcom-python-bench-")
    try:
        query = os.path.join(base, "query")
        with open(query + ".c", "w") as f:
            f.write(QUERY_C)
        subprocess.run(["cc", "-O2", "-I", os.path.join(SOURCE, "include"), "-o", query,
                        query + ".c", os.path.join(BUILD, "libsorcom.so.1"),
                        "-Wl,-rpath," + BUILD], check=True)
        ratios = {}
        for service, calls in ((False, 200000), (True, 5000)):
            where = "service" if service else "off"
            env = environment(os.path.join(base, where), service)
            c = [per_call([query], env, calls) for _ in range(RUNS)]
            py = [per_call([PYTHON, "-c", QUERY_PY], env, calls) for _ in range(RUNS)]
            mc = summary(f"synth count from C ({where})", c, "us", 1e6)
            mp = summary(f"synth count from Python ({where})", py, "us", 1e6)
            ratios[f"query ({where})"] = mp / mc
            end_service(os.path.join(base, where))

        env = environment(os.path.join(base, "load"), True)
        wav = os.path.join(base, "one-megabyte.wav")
        make_wav(wav, 1 << 20)
        reset = [TOOL, "--quiet", "synth", "reset"]
        run(reset, env)  # starts the service and reads the synth bank once
        tool, tool_progress, python, with_progress = [], [], [], []
        calls, calls_with_progress = [], []
        for _ in range(RUNS):
            run(reset, env)
            tool.append(run([TOOL, "--quiet", "sample", "load", wav, "-p", "5"], env))
            run(reset, env)
            tool_progress.append(run([TOOL, "sample", "load", wav, "-p", "5"], env,
                                     terminal=True))
            run(reset, env)
            python.append(run([PYTHON, "-c", LOAD_PY, wav, "5", "quiet"], env, calls))
            run(reset, env)
            with_progress.append(run([PYTHON, "-c", LOAD_PY, wav, "5", "progress"], env,
                                     calls_with_progress))
        mt = summary("1 MB WAV: sorcom sample load", tool, "s", 1)
        mtp = summary("1 MB WAV: the same showing its progress", tool_progress, "s", 1)
        mp = summary("1 MB WAV: Python program, synth.load", python, "s", 1)
        mh = summary("1 MB WAV: the same with a progress handler", with_progress, "s", 1)
        summary("  the synth.load call alone", calls, "s", 1)
        mc = summary("  the call alone, with a progress handler", calls_with_progress, "s", 1)
        ratios["1 MB load"] = mp / mt
        ratios["1 MB load with a progress handler"] = mh / mt
        ratios["1 MB load with a progress handler, against the tool showing progress"] = mh / mtp
        ratios["1 MB load call with a progress handler"] = mc / mt
        end_service(os.path.join(base, "load"))
        for name, ratio in ratios.items():
            print(f"Python / other, {name}: {ratio:.2f}")
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    main()
