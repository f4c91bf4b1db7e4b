"""The emulated synths of the library's virtual MIDI devices (the default backend): what a
client may ask of them and set. `synth` is the emulated synth's number (0, the default
device set's one synth). Each call raises sorcom.Error when there is no such emulated
synth (another MIDI backend is in use, or the number is unknown)."""

import ctypes

from . import _args
from . import _host
from . import _library
from .errors import Error

__all__ = [
    "violation_count",
    "violations",
    "clear_violations",
    "save_state",
    "load_state",
    "set_configuration",
    "set_memory_sizes",
    "clear_memory",
    "sample_data",
    "set_wire_pacing",
]

_U32 = 0xFFFFFFFF


def _synth(synth):
    return _args.number(synth, "an emulated synth", 0, 0x7FFFFFFF)


def _ok(result, operation, synth):
    if result != 0:
        raise Error(None, f"emulated synth {synth} is not there or refused it", operation)


def violation_count(synth=0):
    """How many messages the synth refused as not allowed by its protocol."""
    s = _synth(synth)
    count = _host.call(_library.load().SorcomEmuGetViolationCount, s)
    if count < 0:
        _ok(count, "counting protocol violations", s)
    return count


def violations(synth=0):
    """The descriptions of the first violations, one string each."""
    s = _synth(synth)
    lib = _library.load()
    size = _host.call(lib.SorcomEmuGetViolations, s, None, 0)
    buffer = ctypes.create_string_buffer(size + 1)
    _host.call(lib.SorcomEmuGetViolations, s, buffer, size + 1)
    return [line for line in buffer.value.decode("utf-8", "replace").split("\n") if line]


def clear_violations(synth=0):
    s = _synth(synth)
    _ok(_host.call(_library.load().SorcomEmuClearViolations, s), "clearing violations", s)


def save_state(path, synth=0):
    """Saves the synth's memory (its RAM items, aliases, samples and settings) to a file."""
    s = _synth(synth)
    _ok(_host.call(_library.load().SorcomEmuSaveState, s, _args.path(path)),
        f"saving the emulated synth to {path!s}", s)


def load_state(path, synth=0):
    """Loads a state file saved by save_state (a damaged one changes nothing)."""
    s = _synth(synth)
    _ok(_host.call(_library.load().SorcomEmuLoadState, s, _args.path(path)),
        f"loading the emulated synth from {path!s}", s)


def set_configuration(first, second, synth=0):
    """The two values the synth's configuration report gives."""
    s = _synth(synth)
    _ok(_host.call(_library.load().SorcomEmuSetConfiguration, s,
                   _args.number(first, "the first value", 0, _U32),
                   _args.number(second, "the second value", 0, _U32)),
        "setting the configuration", s)


def set_memory_sizes(patch, sample, synth=0):
    """The synth's patch and sample memory sizes, in bytes."""
    s = _synth(synth)
    _ok(_host.call(_library.load().SorcomEmuSetMemorySizes, s,
                   _args.number(patch, "the patch memory", 0, _U32),
                   _args.number(sample, "the sample memory", 0, _U32)),
        "setting the memory sizes", s)


def clear_memory(synth=0):
    """Empties the synth's RAM (ROM stays), as its clear-memory message does."""
    s = _synth(synth)
    _ok(_host.call(_library.load().SorcomEmuClearMemory, s), "clearing the memory", s)


def sample_data(number, synth=0):
    """The bytes a complete download left in sample memory under a sample-header number,
    or None when the synth holds none there."""
    s = _synth(synth)
    n = _args.number(number, "a sample-header number", 0, 0xFFFF)
    lib = _library.load()
    size = _host.call(lib.SorcomEmuGetSampleData, s, n, None, 0)
    if size < 0:
        return None
    buffer = ctypes.create_string_buffer(max(size, 1))
    got = _host.call(lib.SorcomEmuGetSampleData, s, n, buffer, size)
    return buffer.raw[: min(got, size)] if got >= 0 else None


def set_wire_pacing(on):
    """With pacing on, the virtual ports take the time MIDI wire speed (31,250 baud)
    takes, so long operations run as long as on the card."""
    _host.call(_library.load().SorcomVirtualSetWirePacing, 1 if on else 0)
