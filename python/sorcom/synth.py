"""A synth found by the library: its reports, its controls as properties, its synth bank
(the library's mirror of what the synth holds) with the operations that change both, bank
files, the SYX export, and the copies and transfers between it and the scratch bank."""

import ctypes
from collections import namedtuple

from . import _args
from . import _bank
from . import _host
from . import _layout as L
from . import _library
from ._bank import Bank, Loaded, check
from .errors import ItemError
from .records import Keymap, Program, SampleHeader

__all__ = ["Synth", "FreeMemory", "Version", "Downloadable", "ALL_CHANNELS"]

ALL_CHANNELS = 16
_SCRATCH = 0
NAME_ROOM = 32
BANK_NAME_ROOM = 4097
# Drum notes whose sound lives under a second sample-header number as well.
_SECOND_DRUM_NUMBER = {34: 78, 87: 171}
FIRST_DRUM_NOTE, LAST_DRUM_NOTE = 27, 87

FreeMemory = namedtuple("FreeMemory", ["patch", "sample"])
FreeMemory.__doc__ = "Free patch memory and free sample memory, in bytes."


class Version(namedtuple("Version", ["raw"])):
    """The six bytes of the synth's version report; `word` is its first 16-bit word and
    str() gives it as "major.minor"."""

    @property
    def word(self):
        return L.u16(self.raw, 0)

    def __str__(self):
        return f"{self.word >> 8}.{self.word & 0xFF}"


_REASONS = {
    0: "downloadable",
    2: "not enough free sample or patch memory",
    3: "not PCM",
    6: "the file does not open as a usable WAV file",
    7: "bits per sample other than 8 or 16",
    114: "synth index out of range",
}


class Downloadable(namedtuple("Downloadable", ["ok", "reason", "text"])):
    """Whether a WAV file can be downloaded: true or false as a whole, with the library's
    reason (0 downloadable, 2 memory, 3 not PCM, 6 not a usable WAV file, 7 bits)."""

    def __bool__(self):
        return self.ok


class _Tuning:
    """synth.tuning[channel] (0-15) in cents, -100 to 100; set_all() sets every channel."""

    def __init__(self, synth):
        self._synth = synth

    def __getitem__(self, channel):
        c = _args.number(channel, "a MIDI channel", 0, 15)
        return self._synth._query("SORCOMGETTUNING", c)

    def __setitem__(self, channel, cents):
        c = _args.number(channel, "a MIDI channel", 0, 15)
        self._synth._control("SORCOMSETTUNING", c, _args.number(cents, "the tuning", -100, 100))

    def set_all(self, cents):
        self._synth._control("SORCOMSETTUNING", ALL_CHANNELS,
                             _args.number(cents, "the tuning", -100, 100))

    def __len__(self):
        return 16

    def __iter__(self):
        return (self[c] for c in range(16))


def _preset(getter, setter, what):
    def get(self):
        return self._query(getter)

    def put(self, value):
        self._control(setter, _args.number(value, what, 0, 127))

    return property(get, put, doc=f"The {what}, 0-127.")


class Synth(Bank):
    """One synth, by index. `programs`, `keymaps` and `sample_headers` are its synth
    bank's tables; changing them changes the synth first."""

    _side = "INSYNTHBANK"
    _list_side = "INSYNTH"
    _info_side = "INSYNTH"
    _lists_pause_while_busy = True

    def __init__(self, index):
        super().__init__(index)
        self.tuning = _Tuning(self)

    def __eq__(self, other):
        return isinstance(other, Synth) and other._index == self._index

    def __hash__(self):
        return hash(("synth", self._index))

    @property
    def index(self):
        return self._index

    def _lib(self):
        return _library.load()

    def _query(self, name, *args):
        return _host.call(getattr(self._lib(), name), self._index, *args)

    def _control(self, name, *args):
        _host.call(getattr(self._lib(), name), self._index, *args)

    def _call_changing(self, fn, *args):
        return _host.long_call(fn, *args)

    _DIRTY = {Program: "SORCOMISPROGRAMDIRTY", Keymap: "SORCOMISKEYMAPDIRTY",
              SampleHeader: "SORCOMISSAMPLEDIRTY"}

    def _dirty_of(self, cls, number):
        return self._query(self._DIRTY[cls], number) != 0

    # ---- reports ----

    @property
    def name(self):
        buffer = ctypes.create_string_buffer(NAME_ROOM)
        self._control("SORCOMGETSYNTHNAME", buffer)
        return L.text(buffer.value)

    @property
    def version(self):
        info = self._query("SORCOMREPORTVERSIONINFO")
        return Version(bytes(info.bytes))

    @property
    def configuration(self):
        """The two values of the synth's configuration report."""
        first, second = ctypes.c_uint32(), ctypes.c_uint32()
        self._query("SORCOMREPORTCONFIGURATION", ctypes.byref(first), ctypes.byref(second))
        return (first.value, second.value)

    def free_memory(self):
        """The synth's free patch and sample memory (zeros when it does not answer)."""
        patch, sample = ctypes.c_uint32(), ctypes.c_uint32()
        self._query("SORCOMREPORTFREEMEMORY", ctypes.byref(patch), ctypes.byref(sample))
        return FreeMemory(patch.value, sample.value)

    @property
    def current_bank(self):
        """The bank file last loaded into or saved from the synth bank ("" for none)."""
        buffer = ctypes.create_string_buffer(BANK_NAME_ROOM)
        self._query("SORCOMGETCURRENTBANKNAME", buffer, BANK_NAME_ROOM)
        return L.text(buffer.value)

    @property
    def dirty(self):
        """Whether the synth bank changed since it was last loaded, reset or saved."""
        return self._query("SORCOMISSYNTHBANKDIRTY") != 0

    def undo_performed(self):
        """Tells the library that an edit and its inverse were made."""
        self._control("SORCOMUNDOACTIONWASPERFORMED")

    def sample_name(self, number):
        """The name of a sample header as the synth itself reports it (None when the synth
        has no such header or does not answer)."""
        n = _args.number(number, "a sample-header number", 0, L.SAMPLE_HEADER_SLOTS - 1)
        untouched = b"\xff" * (L.NAME_SIZE + 1)
        buffer = ctypes.create_string_buffer(untouched, len(untouched))
        self._control("SORCOMGETSAMPLENAME", n, buffer)
        if buffer.raw == untouched:
            return None
        return L.text(buffer.value)

    # ---- controls ----

    @property
    def volume(self):
        """The master volume, 0-127."""
        return self._query("SORCOMGETSYNTHVOLUME")

    @volume.setter
    def volume(self, value):
        self._control("SORCOMSETSYNTHVOLUME", _args.number(value, "the volume", 0, 127))

    reverb_preset = _preset("SORCOMGETREVERBPRESET", "SORCOMSETREVERBPRESET", "reverb preset")
    chorus_preset = _preset("SORCOMGETCHORUSPRESET", "SORCOMSETCHORUSPRESET", "chorus preset")
    daughterboard_reverb_preset = _preset("SORCOMGETDAUGHTERBOARDREVERBPRESET",
                                          "SORCOMSETDAUGHTERBOARDREVERBPRESET",
                                          "daughterboard reverb preset")
    daughterboard_chorus_preset = _preset("SORCOMGETDAUGHTERBOARDCHORUSPRESET",
                                          "SORCOMSETDAUGHTERBOARDCHORUSPRESET",
                                          "daughterboard chorus preset")

    @staticmethod
    def _channel(channel):
        return ALL_CHANNELS if channel is None else _args.number(channel, "a MIDI channel", 0, 15)

    def set_reverb_level(self, level, channel=None):
        """The reverb send level (0-127) of a MIDI channel (0-15), or of all of them."""
        self._control("SORCOMSETREVERBLEVEL", self._channel(channel),
                      _args.number(level, "the reverb level", 0, 127))

    def set_chorus_level(self, level, channel=None):
        """The chorus send level (0-127) of a MIDI channel (0-15), or of all of them."""
        self._control("SORCOMSETCHORUSLEVEL", self._channel(channel),
                      _args.number(level, "the chorus level", 0, 127))

    def set_daughterboard_reverb_level(self, level):
        self._control("SORCOMSETDAUGHTERBOARDREVERBLEVEL",
                      _args.number(level, "the daughterboard reverb level", 0, 127))

    def set_daughterboard_chorus_level(self, level):
        self._control("SORCOMSETDAUGHTERBOARDCHORUSLEVEL",
                      _args.number(level, "the daughterboard chorus level", 0, 127))

    def set_daughterboard_fx_preset(self, preset):
        """One of the daughterboard's effects presets, 0-8 (it has no getter)."""
        self._control("SORCOMSETDAUGHTERBOARDFXPRESET",
                      _args.number(preset, "the daughterboard effects preset", 0, 8))

    def program_change(self, program, channel=0):
        """Selects a program on a MIDI channel (0-15); 128 and up select a bank too."""
        self._control("SORCOMSENDPROGRAMCHANGE", _args.number(channel, "a MIDI channel", 0, 15),
                      _args.number(program, "a program number", 0, 16383))

    def select_audition_output(self):
        """Makes this synth play what the audition input receives."""
        self._control("SORCOMSELECTAUDITIONOUTPUT")

    # ---- samples ----

    def can_download(self, path):
        """Whether the WAV file can be downloaded into this synth now (a Downloadable)."""
        raw = _args.path(path)
        reason = ctypes.c_int16(0)
        ok = self._query("SORCOMISSAMPLEDOWNLOADABLE", raw, ctypes.byref(reason)) != 0
        code = 0 if ok else reason.value
        return Downloadable(ok, code, _REASONS.get(code, "not downloadable"))

    def load(self, path, program=None, root_key=60, loop=False):
        """Loads a WAV file as program `program` (0-127; default the first number the
        synth bank does not hold): each channel gets a sample header and a keymap over
        the whole keyboard. Returns what was made (a Loaded)."""
        raw = _args.path(path)
        key = _args.number(root_key, "the root key", 0, 127)
        number = self._free_program() if program is None else _args.number(
            program, "a program number", 0, 127)
        samples, keymaps = ctypes.c_uint32(), ctypes.c_uint32()
        code = _host.long_call(getattr(self._lib(), "SORCOMLOADSAMPLEFILE"), self._index, raw,
                               key, 0, _args.flag(loop), number, ctypes.byref(samples),
                               ctypes.byref(keymaps))
        check(code, f"loading {path!s} as program {number}")
        return Loaded(number, _split(samples.value), _split(keymaps.value))

    def load_drum(self, path, note):
        """Loads a WAV file as the drum kit's sound for a note (27-87). Returns a Loaded
        with program None and the sample-header numbers filled."""
        raw = _args.path(path)
        n = _args.number(note, "a drum note", FIRST_DRUM_NOTE, LAST_DRUM_NOTE)
        samples = ctypes.c_uint32()
        code = _host.long_call(getattr(self._lib(), "SORCOMLOADSAMPLEFILE"), self._index, raw, n,
                               0, 0, 128 + n, ctypes.byref(samples), None)
        check(code, f"loading {path!s} as drum note {n}")
        numbers = (samples.value & 0xFFFF,)
        if n in _SECOND_DRUM_NUMBER:
            numbers += (_SECOND_DRUM_NUMBER[n],)
        return Loaded(None, numbers, ())

    def send_wav(self, path, first, second=None, root_key=60, loop=False):
        """Downloads a WAV file into sample-header numbers of the synth: a mono file (or
        a stereo file's first channel) into `first`, a stereo file's second channel into
        `second`. No keymap or program is made."""
        raw = _args.path(path)
        a = _args.number(first, "a sample-header number", 0, L.SAMPLE_HEADER_SLOTS - 1)
        b = -1 if second is None else _args.number(second, "a sample-header number", 0,
                                                   L.SAMPLE_HEADER_SLOTS - 1)
        code = _host.long_call(getattr(self._lib(), "SORCOMSENDWAVTOSAMPLESLOT"), self._index,
                               raw, _args.number(root_key, "the root key", 0, 127),
                               _args.flag(loop), a, b)
        check(code, f"sending {path!s} to sample {a}")

    # ---- whole banks ----

    def open_bank(self, path):
        """Resets the synth and sends it the bank file."""
        raw = _args.path(path)
        check(_host.long_call(getattr(self._lib(), "SORCOMOPENSORVELLOBANKFILEINTOSYNTHBANK"),
                              self._index, raw), f"opening {path!s} into the synth")

    def save_bank(self, path):
        """Writes the synth bank to a bank file (replacing it in one step)."""
        raw = _args.path(path)
        check(_host.call(getattr(self._lib(), "SORCOMSAVESYNTHBANKTOSORVELLOBANKFILE"),
                         self._index, raw, 0), f"saving the synth bank to {path!s}")

    def export_syx(self, path):
        """Writes the synth bank, sample data included, as a SYX file."""
        raw = _args.path(path)
        check(_host.long_call(getattr(self._lib(), "SORCOMCREATESYXFILEOFCURRENTBANK"),
                              self._index, raw), f"exporting the synth bank to {path!s}")

    def reset(self):
        """Empties the synth's memory and loads the default bank."""
        _host.long_call(getattr(self._lib(), "SORCOMRESETSYNTH"), self._index)

    def refresh(self):
        """Reads the synth bank from the synth again (a quick load, or a full read)."""
        _host.long_call(getattr(self._lib(), "SORCOMGETALLDATABASEINFO"), self._index)

    def sync(self):
        """Refreshes the synth bank when another program announced a change; True when it
        did."""
        return _host.long_call(getattr(self._lib(), "SORCOMSYNCSYNTHBANKDATA"), self._index) != 0

    # ---- copies and transfers ----

    def copy_to_scratch(self):
        """Makes the scratch bank a copy of the synth bank."""
        check(_host.long_call(getattr(self._lib(), "SORCOMCOPYENTIRESYNTHBANKTOSCRATCHBANK"),
                              self._index, _SCRATCH), "copying the synth bank to the scratch bank")

    def copy_from_scratch(self):
        """Resets the synth and makes its bank a copy of the scratch bank, sent to it."""
        check(_host.long_call(getattr(self._lib(), "SORCOMCOPYENTIRESCRATCHBANKTOSYNTHBANK"),
                              self._index, _SCRATCH), "copying the scratch bank to the synth")

    def transfer_to_scratch(self, program, slot=None):
        """Copies program `program` of the synth bank, with everything it plays, into the
        scratch bank's program `slot` (default the same number)."""
        n = _args.number(program, "a program number", 0, L.PROGRAM_SLOTS - 1)
        to = n if slot is None else _args.number(slot, "a program number", 0,
                                                 L.PROGRAM_SLOTS - 1)
        operation = f"transferring program {n} to the scratch bank"
        record = self.programs.get(n)
        if record is None:
            raise ItemError(134, _bank.result_text(134), operation)
        data = record.bytes
        check(_host.long_call(getattr(self._lib(), "SORCOMTRANSFERPROGRAMFROMSYNTHTOSCRATCHBANK"),
                              self._index, _SCRATCH, data, len(data), to), operation)

    def transfer_from_scratch(self, program, number=None):
        """Puts program `program` of the scratch bank, with everything it plays that the
        synth lacks, into the synth under `number` (default the same number)."""
        from .scratch import scratch_bank

        n = _args.number(program, "a program number", 0, L.PROGRAM_SLOTS - 1)
        to = n if number is None else _args.number(number, "a program number", 0,
                                                   L.PROGRAM_SLOTS - 1)
        operation = f"transferring program {n} from the scratch bank"
        record = scratch_bank().programs.get(n)
        if record is None:
            raise ItemError(None, f"the scratch bank holds no program {n}", operation)
        data = record.bytes
        check(_host.long_call(getattr(self._lib(), "SORCOMTRANSFERPROGRAMFROMSCRATCHBANKTOSYNTH"),
                              self._index, _SCRATCH, to, data, len(data)), operation)

    def __repr__(self):
        return f"<Synth {self._index}>"


def _split(packed):
    """The numbers a load wrote: the first channel's in the low 16 bits, the second's
    (0: none) in the high 16 bits."""
    first, second = packed & 0xFFFF, packed >> 16
    return (first, second) if second else (first,)

