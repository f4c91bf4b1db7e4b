"""Item records as Python objects: a program, a keymap or a sample header, read from a
bank or made from bytes, with its fields decoded (the layouts are in _layout).

A record keeps its bytes exactly as the library gave them (`.bytes`, what a bank file or
the synth holds); its fields are read from them. Records read from a bank also carry what
the bank knows besides: whether the item is dirty for this program (synth banks only),
and for a sample header its WAV file, rate, resolution, original size and alias target.
"""

from . import _layout as L

__all__ = ["Record", "Program", "Keymap", "SampleHeader", "record_from_bytes"]


class Record:
    """An item record: kind, number, name, data length and the raw bytes."""

    kind = None  # the item kind of the class's records

    def __init__(self, data, dirty=None):
        data = bytes(data)
        if len(data) < L.HEADER_SIZE:
            raise ValueError(
                f"an item record has at least {L.HEADER_SIZE} bytes, not {len(data)}"
            )
        own = L.own_length(data)
        if own > len(data):
            raise ValueError(
                f"the record says it has {own} bytes (data length {own - L.HEADER_SIZE}),"
                f" but only {len(data)} were given"
            )
        self._data = data[:own]
        self.dirty = dirty

    @property
    def bytes(self):
        """The whole record: header and data, as the synth and bank files hold it."""
        return self._data

    @property
    def number(self):
        return L.u16(self._data, L.NUMBER)

    @property
    def data_length(self):
        return L.u16(self._data, L.DATA_LENGTH)

    @property
    def size(self):
        """The record's size in bytes (data length + 22)."""
        return len(self._data)

    @property
    def name_bytes(self):
        return L.name_bytes(self._data)

    @property
    def name(self):
        return L.text(self.name_bytes)

    def __eq__(self, other):
        return type(other) is type(self) and other._data == self._data

    def __hash__(self):
        return hash((type(self), self._data))

    def __repr__(self):
        return f"{type(self).__name__}(number={self.number}, name={self.name!r}, size={self.size})"


class Program(Record):
    """A program: `keymaps` are the keymap numbers its layers play."""

    kind = L.KIND_PROGRAM

    @property
    def layers(self):
        return L.u8(self._data, L.PROGRAM_LAYER_COUNT) or 0

    @property
    def keymaps(self):
        return L.program_keymaps(self._data)


class Keymap(Record):
    """A keymap: `sample_headers` are the sample-header numbers its entries play."""

    kind = L.KIND_KEYMAP

    @property
    def sample_headers(self):
        return L.keymap_sample_headers(self._data)


class SampleHeader(Record):
    """A sample header. From the record: `end` and `loop_start` (byte offsets in one
    channel's data), `loop` ((loop_start, end) when it loops, else None), `amplitude` and
    `format_bits` (16 or 8, from its format byte). From the bank: `file` (the WAV file
    behind it, None for a built-in or foreign sample), `rate` (Hz, 0 unknown), `bits`
    (0 unknown), `original_size` and `alias_target` (the number whose data it plays, or
    None)."""

    kind = L.KIND_SAMPLE_HEADER

    def __init__(self, data, dirty=None, file=None, rate=0, bits=0, original_size=0,
                 alias_target=None):
        super().__init__(data, dirty)
        self.file = file
        self.rate = rate
        self.bits = bits
        self.original_size = original_size
        self.alias_target = alias_target

    @property
    def start(self):
        return L.u32(self._data, L.SAMPLE_START)

    @property
    def end(self):
        return L.u32(self._data, L.SAMPLE_END)

    @property
    def loop_start(self):
        return L.u32(self._data, L.SAMPLE_LOOP_START)

    @property
    def loop(self):
        start, end = self.loop_start, self.end
        if start is None or end is None or start >= end:
            return None
        return (start, end)

    @property
    def amplitude(self):
        return L.u8(self._data, L.SAMPLE_AMPLITUDE)

    @property
    def format_bits(self):
        f = L.u8(self._data, L.SAMPLE_FORMAT)
        return None if f is None else (16 if f == L.SAMPLE_FORMAT_16_BIT else 8)

    @property
    def pitch(self):
        return L.i8(self._data, L.SAMPLE_PITCH)

    def __repr__(self):
        extra = f", file={self.file!r}" if self.file else ""
        if self.alias_target is not None:
            extra += f", alias_target={self.alias_target}"
        return (f"SampleHeader(number={self.number}, name={self.name!r}, size={self.size},"
                f" rate={self.rate}, bits={self.bits}{extra})")


_CLASSES = {c.kind: c for c in (Program, Keymap, SampleHeader)}


def record_from_bytes(data):
    """The Program, Keymap or SampleHeader that `data` (an item record) holds."""
    data = bytes(data)
    kind = L.u8(data, L.KIND)
    cls = _CLASSES.get(kind)
    if cls is None:
        raise ValueError(f"not an item record: kind {kind} (1 keymap, 2 sample header, 3 program)")
    return cls(data)
