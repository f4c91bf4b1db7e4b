"""SORCOM from Python: the synths of the sound card, their banks, the scratch bank, bank
files and WAV samples, over the C library libsorcom.so.1 (through ctypes; nothing to
build).

    import sorcom
    synth = sorcom.synths()[0]
    print([p.name for p in synth.programs])
    made = synth.load("piano.wav", program=5)
    synth.save_bank("mine.sbf")

Every program of a user shares one library state, kept by the service sorcomd (set
SORCOM_SERVICE=off to keep it in this process instead). Every failure of the library
raises sorcom.Error (or one of its families) with the library's result code and text;
bad arguments raise TypeError or ValueError before anything is done. docs/python.md has
the whole reference.
"""

from . import emulator
from . import errors
from . import _args
from . import _host
from . import _library
from ._bank import ItemTable, Loaded, result_text
from .errors import (
    BadIndexError,
    BankFileError,
    Error,
    ItemError,
    LibraryNotFoundError,
    SampleError,
)
from .records import Keymap, Program, Record, SampleHeader, record_from_bytes
from .scratch import ScratchBank, scratch_bank
from .synth import ALL_CHANNELS, Downloadable, FreeMemory, Synth, Version
from ._host import MessageBox, OpenFile

__all__ = [
    "synths",
    "synth_count",
    "scratch_bank",
    "Synth",
    "ScratchBank",
    "ItemTable",
    "Record",
    "Program",
    "Keymap",
    "SampleHeader",
    "record_from_bytes",
    "Loaded",
    "FreeMemory",
    "Version",
    "Downloadable",
    "ALL_CHANNELS",
    *errors.__all__,
    "MessageBox",
    "OpenFile",
    "set_status_handler",
    "set_progress_handler",
    "set_memory_changed_handler",
    "set_message_box_handler",
    "set_open_file_handler",
    "halt",
    "result_text",
    "reference_count",
    "midi_backend",
    "select_audition_input",
    "enable_audition",
    "set_rechannelize_channel",
    "library_path",
    "emulator",
]

def synth_count():
    """How many synths the library found (the first call runs the synth scan)."""
    return _host.call(_library.load().SORCOMGETSORVELLOSYNTHCOUNT)


def synths():
    """The synths the library found, by index. A synth bank the library holds nothing of
    (a service or a process that just started) is read from its synth first, as the tool
    does before its first look at a synth."""
    found = [Synth(i) for i in range(synth_count())]
    for synth in found:
        if not (synth.programs.numbers() or synth.keymaps.numbers()
                or synth.sample_headers.numbers()):
            synth.refresh()
    return found


def set_status_handler(handler):
    """handler(text) is called with every status text of a long operation ("Sending
    sample piano.wav (40%)..."); None removes it. Returns the previous handler."""
    return _host.set_handler("status", handler)


def set_progress_handler(handler):
    """handler(percent, status) is called with every progress percentage (0-100) of a
    long operation, and the status text last shown; None removes it. Returns the previous
    handler."""
    return _host.set_handler("progress", handler)


def set_memory_changed_handler(handler):
    """handler() is called when an operation changed what the synth's memory holds."""
    return _host.set_handler("memory_changed", handler)


def set_message_box_handler(handler):
    """handler(box) answers the library's message boxes (a sorcom.MessageBox): it returns
    one of box.buttons ("ok", "cancel", "yes", "no"), True (OK or Yes) or False/None (the
    safe answer). Without a handler the safe answer is taken: OK where it is the only
    button, else Cancel or No."""
    return _host.set_prompt_handler("message_box", handler)


def set_open_file_handler(handler):
    """handler(request) answers the library's open-file dialog (a sorcom.OpenFile, asked
    for a substitute of a missing WAV file): it returns a path, or None for none. Without
    a handler no file is chosen."""
    return _host.set_prompt_handler("open_file", handler)


def halt():
    """Asks every long operation of the library state (any program's) to stop at its
    next check; the synths' ports close and reopen at the next exchange. The request
    stays until the next long operation of a program begins."""
    lib = _library.load()
    _host.call(lib.SorcomAttachClient)
    try:
        _host.call(lib.SORCOMHALTALLPROCESSES)
    finally:
        _host.call(lib.SorcomDetachClient)


def reference_count():
    """How many clients use the library state (programs, through the service)."""
    return _host.call(_library.load().SORCOMGETREFERENCECOUNT)


def midi_backend():
    """The MIDI backend in use: "virtual", "alsa" or "jack"."""
    import ctypes

    buffer = ctypes.create_string_buffer(32)
    _host.call(_library.load().SorcomGetMidiBackendName, buffer)
    return buffer.value.decode("ascii", "replace")


def select_audition_input(device):
    """Plays what MIDI input `device` receives on the audition output (None: no input).
    Error when the device cannot be opened."""
    d = -1 if device is None else _args.number(device, "a MIDI input device", 0, 32767)
    if _host.call(_library.load().SORCOMSELECTAUDITIONINPUT, d) == 0:
        raise Error(None, f"MIDI input device {d} could not be opened", "selecting the audition input")


def enable_audition(on):
    """Switches auditioning on or off; returns the transport's answer as a bool."""
    return _host.call(_library.load().SORCOMENABLEAUDITION, 1 if on else 0) != 0


def set_rechannelize_channel(channel):
    """Plays the audition input on one MIDI channel (0-15), or as it comes (None)."""
    c = -1 if channel is None else _args.number(channel, "a MIDI channel", 0, 15)
    if _host.call(_library.load().SORCOMSETRECHANNELIZECHANNEL, c) == 0:
        raise Error(None, "the channel could not be set", "re-channelizing the audition input")


def library_path():
    """Where libsorcom.so.1 was loaded from (loading it now if needed)."""
    _library.load()
    return _library.loaded_from()
