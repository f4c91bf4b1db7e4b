"""The pytest suite of the Python package, against the emulated synth.

The library reads its directories and its service setting from the environment once per
process, so every test runs in a process of its own: a child forked for the test (this
process never loads the library) with a private directory holding its settings
(SORCOM_WINDIR), the tool's state, and the socket of a private service (SORCOM_SERVICE,
in a directory of mode 0700). The user's own service socket and settings are never used.
After the child has ended, the service it started must end by itself (it lingers
300 ms); one that does not is stopped and fails the test. A skipped test fails the run.
"""

import json
import os
import pickle
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import textwrap
import time
import traceback

import pytest
from _pytest.reports import TestReport
from _pytest.runner import runtestprotocol

TEST_TIMEOUT = 240
SERVICE_END = 10
LINGER_MS = 300
TOOL = os.environ.get("SORCOM_TOOL", "")
SOURCE_DIR = os.environ.get(
    "SORCOM_SOURCE_DIR", os.path.dirname(os.path.dirname(os.path.dirname(__file__)))
)
EXAMPLE_WAV = os.path.join(SOURCE_DIR, "examples", "pluck-a4.wav")

# Variables of the surroundings that would point the library elsewhere.
_FOREIGN = ("SORCOM_SERVICE", "SORCOM_WINDIR", "SORCOM_MODULE_DIR", "SORCOM_MIDI",
            "SORCOM_MIDI_MAP", "SORCOMD_LINGER_MS", "XDG_RUNTIME_DIR", "XDG_STATE_HOME",
            "XDG_CONFIG_HOME")


def socket_of(base):
    return os.path.join(base, "run", "sorcomd.socket")


def private_environment(base, mode="service"):
    """The environment of a test's programs: everything in `base`."""
    env = {k: v for k, v in os.environ.items() if k not in _FOREIGN}
    run = os.path.join(base, "run")
    for d in ("win", "state", "config", "xdg-run"):
        os.makedirs(os.path.join(base, d), exist_ok=True)
    os.makedirs(run, mode=0o700, exist_ok=True)
    os.chmod(run, 0o700)
    os.chmod(os.path.join(base, "xdg-run"), 0o700)
    env.update(
        SORCOM_WINDIR=os.path.join(base, "win"),
        SORCOM_SERVICE="off" if mode == "off" else socket_of(base),
        SORCOMD_LINGER_MS=str(LINGER_MS),
        XDG_STATE_HOME=os.path.join(base, "state"),
        XDG_CONFIG_HOME=os.path.join(base, "config"),
        XDG_RUNTIME_DIR=os.path.join(base, "xdg-run"),
    )
    return env


def service_pid(base):
    """The pid of a live service at the test's socket, or 0."""
    try:
        with open(socket_of(base) + ".lock") as f:
            pid = int(f.read().strip() or 0)
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            cmdline = f.read()
    except (OSError, ValueError):
        return 0
    state = stat[stat.rfind(")") + 2 :][:1]
    return pid if state != "Z" and socket_of(base).encode() in cmdline else 0


def end_service(base):
    """Waits for the test's service to end; stops it when it does not. True when it ended
    by itself."""
    deadline = time.monotonic() + SERVICE_END
    while service_pid(base):
        if time.monotonic() > deadline:
            pid = service_pid(base)
            if pid:
                os.kill(pid, signal.SIGTERM)
                end = time.monotonic() + SERVICE_END
                while service_pid(base) and time.monotonic() < end:
                    time.sleep(0.02)
            return False
        time.sleep(0.02)
    return True


# ---- one process per test ----

def _failure(item, when, text):
    return TestReport(item.nodeid, item.location, {k: 1 for k in item.keywords}, "failed",
                      text, when, [])


def _run_child(item, base, write_fd):
    try:
        os.environ["SORCOM_TEST_BASE"] = base
        reports = runtestprotocol(item, log=False, nextitem=None)
        out = [item.config.hook.pytest_report_to_serializable(config=item.config, report=r)
               for r in reports]
        data = pickle.dumps(out)
    except BaseException:
        data = pickle.dumps({"crash": traceback.format_exc()})
    view = memoryview(data)
    while view:
        view = view[os.write(write_fd, view):]
    os.close(write_fd)


def _read_child(pid, read_fd):
    chunks = []
    deadline = time.monotonic() + TEST_TIMEOUT
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            return None, "the test did not end within %d s" % TEST_TIMEOUT
        ready, _, _ = select.select([read_fd], [], [], left)
        if ready:
            chunk = os.read(read_fd, 65536)
            if not chunk:
                break
            chunks.append(chunk)
    _, status = os.waitpid(pid, 0)
    if not chunks:
        return None, f"the test's process ended without a report (wait status {status})"
    return pickle.loads(b"".join(chunks)), None


@pytest.hookimpl(tryfirst=True)
def pytest_runtest_protocol(item, nextitem):
    ihook = item.ihook
    ihook.pytest_runtest_logstart(nodeid=item.nodeid, location=item.location)
    base = tempfile.mkdtemp(prefix="sorcom-py-")
    read_fd, write_fd = os.pipe()
    sys.stdout.flush()
    sys.stderr.flush()
    pid = os.fork()
    if pid == 0:
        code = 0
        try:
            os.close(read_fd)
            _run_child(item, base, write_fd)
        except BaseException:
            code = 1
        finally:
            os._exit(code)
    os.close(write_fd)
    try:
        data, problem = _read_child(pid, read_fd)
    finally:
        os.close(read_fd)
    if data is None or (isinstance(data, dict) and "crash" in data):
        reports = [_failure(item, "call", problem or data["crash"])]
    else:
        reports = [item.config.hook.pytest_report_from_serializable(config=item.config, data=d)
                   for d in data]
    if not end_service(base):
        reports.append(_failure(item, "teardown",
                                f"the service at {socket_of(base)} did not end by itself"))
    shutil.rmtree(base, ignore_errors=True)
    for report in reports:
        ihook.pytest_runtest_logreport(report=report)
    ihook.pytest_runtest_logfinish(nodeid=item.nodeid, location=item.location)
    return True


def pytest_sessionfinish(session, exitstatus):
    reporter = session.config.pluginmanager.get_plugin("terminalreporter")
    if reporter is not None and reporter.stats.get("skipped"):
        session.exitstatus = pytest.ExitCode.TESTS_FAILED


# ---- fixtures: in the test's own process ----

@pytest.fixture
def base():
    return os.environ["SORCOM_TEST_BASE"]


@pytest.fixture(params=["service", "off"])
def mode(request):
    """Runs the test through a private service and with the state in its own process."""
    return request.param


@pytest.fixture
def env(base, mode):
    """The test's environment, made this process's own before the library loads."""
    e = private_environment(base, mode)
    os.environ.clear()
    os.environ.update(e)
    return e


@pytest.fixture
def service_env(base):
    """As env, always through the private service."""
    e = private_environment(base, "service")
    os.environ.clear()
    os.environ.update(e)
    return e


@pytest.fixture
def sorcom(env):
    import sorcom as module

    yield module
    _check_wire(module)


@pytest.fixture
def sorcom_service(service_env):
    import sorcom as module

    yield module
    _check_wire(module)


def _check_wire(module):
    """Every test also checks the wire: the emulated synth refused nothing."""
    if module._library._lib is None:
        return
    count = module.emulator.violation_count()
    assert count == 0, module.emulator.violations()


class Tool:
    """The sorcom tool on the test's state and service, answering JSON."""

    def __init__(self, base):
        self.base = base

    def __call__(self, *args, check=True):
        # The state the test's library uses (XDG_STATE_HOME's default file): the state file
        # is part of a service's identity, so another one would reach another service.
        state = os.path.join(self.base, "state", "sorcom", "synth-0.state")
        proc = subprocess.run([TOOL, "--json", "--state", state, *args], capture_output=True,
                              text=True, timeout=120)
        if check and proc.returncode != 0:
            raise AssertionError(f"sorcom {' '.join(args)} failed ({proc.returncode}):"
                                 f" {proc.stdout}{proc.stderr}")
        return json.loads(proc.stdout) if proc.stdout.strip() else None


@pytest.fixture
def tool(base, service_env):
    assert TOOL and os.access(TOOL, os.X_OK), "SORCOM_TOOL names no sorcom tool"
    return Tool(base)


def run_python(code, env=None, timeout=120):
    """Another Python program on the test's environment: its stdout, or AssertionError."""
    proc = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True,
                          text=True, timeout=timeout, env=env or dict(os.environ))
    if proc.returncode != 0:
        raise AssertionError(f"the other program failed ({proc.returncode}):\n{proc.stderr}")
    return proc.stdout


@pytest.fixture
def example_wav():
    return EXAMPLE_WAV
