"""Ctrl-C during a long call. While a long operation runs in the main thread (and SIGINT
has Python's default handler), the first SIGINT asks the library to halt its long
operations, as a second client (the library halts only when another client could be
running one); the call then returns once the operation has stopped, and Python raises
KeyboardInterrupt as usual. A sample download cannot be cut: while the library's status
texts say one runs (they reach this program while a notification handler is installed),
the halt waits until it has ended; otherwise the library itself completes the stream
before it closes the ports. A second SIGINT during the same call ends the process at once,
as the signal does by default.

Python runs its signal handlers only between bytecodes, so a call blocked in C would not
see the signal until it returned: while a long call runs, the interpreter's wakeup file
descriptor is a pipe of ours, and a watcher thread reads the signal numbers from it (and
passes them on to a wakeup descriptor someone else had set). Meanwhile SIGINT's Python
handler only notes the signal, so no KeyboardInterrupt is raised at some point inside a
handler the library calls; it is raised once the call has returned.
"""

import ctypes
import os
import signal
import threading

from . import _library

_DOWNLOAD = "Sending sample "
_NOT_A_DOWNLOAD = "Sending sample headers and keymaps"

_cond = threading.Condition()
_halt_mutex = threading.Lock()  # held while the halt is checked and made
_running = False
_sigints = 0
_noted = False
_halt_started = False
_downloading = False
_pipe = None
_previous_fd = -1


def _say(text):
    try:
        os.write(2, text.encode())
    except OSError:
        pass


def _die():
    try:
        libc = ctypes.CDLL(None)
        libc.signal.argtypes = [ctypes.c_int, ctypes.c_void_p]
        libc.signal.restype = ctypes.c_void_p
        libc.signal(signal.SIGINT, None)  # SIG_DFL
        os.kill(os.getpid(), signal.SIGINT)
    finally:
        os._exit(128 + signal.SIGINT)


def _halt():
    with _cond:
        _cond.wait_for(lambda: not _downloading or not _running)
    with _halt_mutex:
        if not _running:
            return
        lib = _library.load()
        lib.SorcomAttachClient()
        lib.SORCOMHALTALLPROCESSES()
        lib.SorcomDetachClient()


def _start_halt():
    """Starts the halt once per call; the caller holds _cond."""
    global _halt_started
    if not _running or _halt_started:
        return False
    _halt_started = True
    threading.Thread(target=_halt, name="sorcom-halt", daemon=True).start()
    return True


def _on_sigint():
    global _sigints
    with _cond:
        if not _running:
            return
        _sigints += 1
        if _sigints > 1:
            _die()
        started = _start_halt()
        downloading = _downloading
    if started:
        _say(
            "\nsorcom: a sample download cannot be cut; the operation halts when it has ended"
            " (Ctrl-C again to quit at once)\n"
            if downloading
            else "\nsorcom: halting (Ctrl-C again to quit at once)\n"
        )


def _watch(read_fd):
    while True:
        try:
            data = os.read(read_fd, 64)
        except InterruptedError:
            continue
        except OSError:
            return
        if not data:
            return
        previous = _previous_fd
        if previous >= 0:
            try:
                os.write(previous, data)
            except OSError:
                pass
        if signal.SIGINT in data:
            _on_sigint()


def _start_watcher():
    global _pipe
    if _pipe is not None:
        return
    read_fd, write_fd = os.pipe2(os.O_CLOEXEC)
    os.set_blocking(write_fd, False)
    _pipe = (read_fd, write_fd)
    threading.Thread(target=_watch, args=(read_fd,), name="sorcom-sigint", daemon=True).start()


def _note(signum, frame):
    """SIGINT's Python handler during a long call: the watcher halts; this only notes the
    signal for the KeyboardInterrupt after the call."""
    global _noted
    _noted = True


def arm():
    """Before a long call: True when Ctrl-C now halts it (then disarm() must follow)."""
    global _running, _sigints, _noted, _halt_started, _downloading, _previous_fd
    if threading.current_thread() is not threading.main_thread():
        return False
    if signal.getsignal(signal.SIGINT) is not signal.default_int_handler:
        return False
    with _cond:
        if _running:
            return False  # a long call made from a handler of a running one
    _start_watcher()
    with _cond:
        _running = True
        _sigints = 0
        _noted = False
        _halt_started = False
        _downloading = False
    _previous_fd = signal.set_wakeup_fd(_pipe[1], warn_on_full_buffer=False)
    signal.signal(signal.SIGINT, _note)
    return True


def disarm():
    """After the long call: True when a SIGINT came during it. The default handler comes
    back last, so a SIGINT from then on is Python's usual KeyboardInterrupt."""
    global _running, _previous_fd
    try:
        signal.set_wakeup_fd(_previous_fd)
        _previous_fd = -1
        with _halt_mutex:
            with _cond:
                _running = False
                _cond.notify_all()
                seen = _sigints > 0
    finally:
        signal.signal(signal.SIGINT, signal.default_int_handler)
    return seen or _noted


def request_halt():
    """A KeyboardInterrupt raised in a handler: the same halt as the first SIGINT."""
    with _cond:
        _start_halt()


def note_status(text):
    """The library's status texts tell whether a sample download is under way."""
    global _downloading
    downloading = text.startswith(_DOWNLOAD) and not text.startswith(_NOT_A_DOWNLOAD)
    with _cond:
        if _downloading and not downloading:
            _cond.notify_all()
        _downloading = downloading
