"""The package as a host of the library: its owner window (which receives the status,
progress and update-RAM notifications), the message-box and open-file prompts, and the
calls into the library made so that no Python exception ever unwinds through C.

Every call goes through call() or long_call(). A handler that raises while a call of
this thread runs has its exception kept (the first one), the library gets the safe
answer, and the exception is raised once the call has returned. A handler that raises
outside any call (another program's notification, delivered on the library's own thread)
goes to sys.unraisablehook. long_call() also registers the owner again (which clears a
halt left by an interrupted call) and lets Ctrl-C halt the operation (_interrupt).
"""

import ctypes
import os
import sys
import threading

from . import _interrupt
from . import _library
from . import _layout as L

STATUS_MESSAGE = b"Sorcom Status Message"
PROGRESS_MESSAGE = b"Sorcom Progress Message"
UPDATE_RAM_MESSAGE = b"Sorcom Update RAM Message"

# Message box buttons and answers (host.h).
MB_OK, MB_OKCANCEL, MB_YESNO = 0x0000, 0x0001, 0x0004
MB_ICONSTOP = 0x0010
IDOK, IDCANCEL, IDYES, IDNO = 1, 2, 6, 7
_BUTTONS = {
    MB_OK: (("ok", IDOK),),
    MB_YESNO: (("yes", IDYES), ("no", IDNO)),
}
_OK_CANCEL = (("ok", IDOK), ("cancel", IDCANCEL))

_local = threading.local()

_handlers = {"status": None, "progress": None, "memory_changed": None}
_prompt_handlers = {"message_box": None, "open_file": None}

_setup_lock = threading.Lock()
_ready = False
_window = 0
_messages = {}
_owner = (os.getpid() % 32767) + 1
_last_status = ""


# ---- calls ----

def keep(exc):
    """Keeps a handler's exception for the call of this thread it interrupted; one
    raised outside any call goes to sys.unraisablehook."""
    if getattr(_local, "depth", 0) > 0:
        if getattr(_local, "kept", None) is None:
            _local.kept = exc
        return
    sys.unraisablehook(_Unraisable(exc))


class _Unraisable:
    def __init__(self, exc):
        self.exc_type = type(exc)
        self.exc_value = exc
        self.exc_traceback = exc.__traceback__
        self.err_msg = "Exception in a sorcom handler outside any call"
        self.object = None


def _taken(depth):
    """After a call at `depth`: the exception a handler raised during the outermost one."""
    _local.depth = depth
    if depth:
        return None
    kept = getattr(_local, "kept", None)
    if kept is not None:
        _local.kept = None
    return kept


def call(fn, *args):
    """fn(*args), raising afterwards what a handler raised meanwhile."""
    if not _ready:
        setup()
    depth = getattr(_local, "depth", 0)
    _local.depth = depth + 1
    try:
        result = fn(*args)
    finally:
        kept = _taken(depth)
    if kept is not None:
        raise kept
    return result


def long_call(fn, *args):
    """A call of an operation that may run long: the owner window is registered again
    first, and Ctrl-C (in the main thread) asks the library to halt it."""
    setup()
    lib = _library.load()
    depth = getattr(_local, "depth", 0)
    _local.depth = depth + 1
    armed = interrupted = False
    try:
        _register_owner(lib, fresh=True)
        armed = _interrupt.arm()
        result = fn(*args)
    finally:
        if armed:
            interrupted = _interrupt.disarm()
        kept = _taken(depth)
    if kept is not None:
        raise kept
    if interrupted:
        raise KeyboardInterrupt
    return result


# ---- the owner window and the notifications ----

def _window_proc(window, message, wparam, lparam, user):
    global _last_status
    try:
        if message == _messages.get("status"):
            text = L.text(ctypes.string_at(lparam)) if lparam else ""
            _last_status = text
            _interrupt.note_status(text)
            handler = _handlers["status"]
            if handler is not None:
                handler(text)
        elif message == _messages.get("progress"):
            percent = wparam - 0x10000 if wparam >= 0x8000 else wparam
            if 0 <= percent <= 100:
                handler = _handlers["progress"]
                if handler is not None:
                    handler(percent, _last_status)
        elif message == _messages.get("update_ram"):
            handler = _handlers["memory_changed"]
            if handler is not None:
                handler()
    except BaseException as exc:  # never unwind through C
        keep(exc)
        if isinstance(exc, KeyboardInterrupt):
            _interrupt.request_halt()
    return 0


_WINDOW_PROC = _library.WINDOW_PROC(_window_proc)


def setup():
    """Loads the library, learns the notification numbers and registers this program as
    an owner (once per process)."""
    global _ready
    if _ready:
        return
    with _setup_lock:
        if _ready:
            return
        lib = _library.load()
        _messages["status"] = lib.SorcomRegisterWindowMessage(STATUS_MESSAGE)
        _messages["progress"] = lib.SorcomRegisterWindowMessage(PROGRESS_MESSAGE)
        _messages["update_ram"] = lib.SorcomRegisterWindowMessage(UPDATE_RAM_MESSAGE)
        _register_owner(lib, fresh=False)
        _install_prompts(lib)
        _ready = True


_window_lock = threading.Lock()


def _register_owner(lib, fresh):
    """Registers this program as the owner. Its window is registered with it only while
    a notification handler is installed; else none, so that no notification is sent
    (through the service each one is a round trip to this program). `fresh` makes the
    window anew first: a service started since it was made knows nothing of it."""
    global _window
    with _window_lock:
        if not any(h is not None for h in _handlers.values()):
            lib.SORCOMSETOWNER(_owner, 0)
            return
        if fresh or _window == 0:
            if _window != 0:
                lib.SorcomDestroyWindow(_window)
            _window = lib.SorcomCreateWindow(_WINDOW_PROC, None)
        lib.SORCOMSETOWNER(_owner, _window)


def set_handler(kind, handler):
    if handler is not None and not callable(handler):
        raise TypeError(f"the {kind.replace('_', ' ')} handler must be callable or None")
    previous = _handlers[kind]
    _handlers[kind] = handler
    if _ready:
        call(_register_owner, _library.load(), False)
    return previous


# ---- prompts ----

class MessageBox:
    """What the library asks: `text`, `caption`, `buttons` (("ok",), ("ok", "cancel") or
    ("yes", "no")), `stop_icon` (a failure is reported), `help_id`, and `safe_answer`
    (what is taken without a handler: "ok" alone, else "cancel" or "no")."""

    def __init__(self, text, caption, style, help_id):
        self.text = text
        self.caption = caption
        self._choices = _BUTTONS.get(style & 0x0F, _OK_CANCEL)
        self.buttons = tuple(name for name, _ in self._choices)
        self.stop_icon = bool(style & MB_ICONSTOP)
        self.help_id = help_id

    @property
    def safe_answer(self):
        return self.buttons[-1]

    def answer_code(self, answer):
        """The library's answer for what a handler returned: a button's name, True (the
        first button: OK, Yes), False or None (the safe answer)."""
        if answer is None or answer is False:
            return self._choices[-1][1]
        if answer is True:
            return self._choices[0][1]
        if isinstance(answer, str):
            for name, code in self._choices:
                if name == answer.lower():
                    return code
        raise ValueError(
            f"the message box handler answered {answer!r}; the buttons are {self.buttons}"
            " (or True, False, None)"
        )

    def __repr__(self):
        return f"MessageBox(text={self.text!r}, buttons={self.buttons})"


class OpenFile:
    """The open-file dialog: `title`, `filters` ((description, pattern) pairs),
    `initial_dir` and `initial_name`."""

    def __init__(self, title, filter_text, initial_dir, initial_name):
        self.title = title
        parts = filter_text.split("|")
        self.filters = tuple(
            (parts[i], parts[i + 1]) for i in range(0, len(parts) - 1, 2) if parts[i]
        )
        self.initial_dir = initial_dir
        self.initial_name = initial_name

    def __repr__(self):
        return f"OpenFile(title={self.title!r}, initial_name={self.initial_name!r})"


def _decode(raw):
    return L.text(raw) if raw else ""


def _message_box(owner, text, caption, style, help_id, user):
    box = None
    try:
        box = MessageBox(_decode(text), _decode(caption), style, help_id)
        handler = _prompt_handlers["message_box"]
        answer = handler(box) if handler is not None else None
        return box.answer_code(answer)
    except BaseException as exc:
        keep(exc)
        if isinstance(exc, KeyboardInterrupt):
            _interrupt.request_halt()
        return box._choices[-1][1] if box is not None else IDCANCEL


def _open_file(owner, title, filter_text, initial_dir, initial_name, chosen, capacity, user):
    try:
        handler = _prompt_handlers["open_file"]
        if handler is None:
            return 0
        request = OpenFile(_decode(title), _decode(filter_text), _decode(initial_dir),
                           _decode(initial_name))
        answer = handler(request)
        if answer is None:
            return 0
        path = os.fsencode(os.fspath(answer))
        if not path or b"\0" in path:
            raise ValueError(f"the open-file handler answered {answer!r}: not a file name")
        if len(path) + 1 > capacity:
            raise ValueError(
                f"the open-file handler answered a path of {len(path)} bytes; the library"
                f" takes at most {capacity - 1}"
            )
        ctypes.memmove(chosen, path + b"\0", len(path) + 1)
        return 1
    except BaseException as exc:
        keep(exc)
        if isinstance(exc, KeyboardInterrupt):
            _interrupt.request_halt()
        return 0


_MESSAGE_BOX = _library.MESSAGE_BOX_HANDLER(_message_box)
_OPEN_FILE = _library.OPEN_FILE_HANDLER(_open_file)
_NO_MESSAGE_BOX = ctypes.cast(None, _library.MESSAGE_BOX_HANDLER)
_NO_OPEN_FILE = ctypes.cast(None, _library.OPEN_FILE_HANDLER)


def _install_prompts(lib):
    lib.SorcomSetMessageBoxHandler(
        _MESSAGE_BOX if _prompt_handlers["message_box"] else _NO_MESSAGE_BOX, None
    )
    lib.SorcomSetOpenFileHandler(
        _OPEN_FILE if _prompt_handlers["open_file"] else _NO_OPEN_FILE, None
    )


def set_prompt_handler(kind, handler):
    if handler is not None and not callable(handler):
        raise TypeError(f"the {kind.replace('_', ' ')} handler must be callable or None")
    previous = _prompt_handlers[kind]
    _prompt_handlers[kind] = handler
    if _ready:
        _install_prompts(_library.load())
    return previous


def owner():
    return _owner


