"""What the synth bank of a synth and the scratch bank have in common: their three item
tables (programs, keymaps, sample headers), aliases, samples and unsaved-changes state.

An ItemTable is a live view of one table: iterating it reads the table as it is now and
yields its records in slot order; indexing, `in`, `get` and `del` take an item number.
Nothing read is kept: another program may change the bank at any time.
"""

import ctypes
from collections import namedtuple

from . import _args
from . import _host
from . import _layout as L
from . import _library
from .errors import ItemError, family
from .records import Keymap, Program, Record, SampleHeader

__all__ = ["ItemTable", "Bank", "Loaded"]

Loaded = namedtuple("Loaded", ["program", "sample_headers", "keymaps"])
Loaded.__doc__ = """What a load made: the program number (None for a drum sound), and the
sample-header and keymap numbers it used (one per channel; no keymaps for a drum)."""

FILE_NAME_ROOM = 4097


def result_text(code):
    raw = _library.load().SorcomResultText(code)
    return L.text(raw) if raw else "unknown result code"


def check(code, operation):
    """Raises the family's Error for a nonzero result code."""
    if code != 0:
        raise family(code)(code, result_text(code), operation)


# The exports of each kind: (item word, word of the names lists, slots, record class,
# word of the free-number search or None).
_KINDS = {
    "programs": ("PROGRAM", "PROGRAM", L.PROGRAM_SLOTS, Program, None),
    "keymaps": ("KEYMAP", "KEYMAP", L.KEYMAP_SLOTS, Keymap, "KEYMAP"),
    "sample_headers": ("SAMPLEHDR", "SAMPLE", L.SAMPLE_HEADER_SLOTS, SampleHeader, "SAMPLE"),
}
_SINGULAR = {"programs": "program", "keymaps": "keymap", "sample_headers": "sample header"}
_FIRST_FREE = {"keymaps": L.FIRST_FREE_KEYMAP, "sample_headers": L.FIRST_FREE_SAMPLE_HEADER}


class ItemTable:
    """The programs, keymaps or sample headers of a bank."""

    def __init__(self, bank, kind):
        self._bank = bank
        self._kind = kind
        item, names, slots, cls, _ = _KINDS[kind]
        self._slots = slots
        self._class = cls
        side = bank._side
        self._size = f"SORCOMGETSIZEOF{item}{side}"
        self._get = f"SORCOMGET{item}{side}"
        self._delete = f"SORCOMDELETE{item}{side}"
        self._insert = f"SORCOMINSERT{item}{side}"
        self._names = f"SORCOMGET{names}NAMESANDIDS{bank._list_side}"

    def _number(self, number):
        return _args.number(number, f"a {_SINGULAR[self._kind]} number", 0, self._slots - 1)

    def numbers(self):
        """The item numbers the table holds, in slot order."""
        lib = _library.load()
        buffer = ctypes.create_string_buffer(self._slots * L.ENTRY_SIZE)
        count = _host.call(getattr(lib, self._names), self._bank._index, buffer)
        if count > 0:
            return [n for n, _ in L.entries(buffer.raw, count)]
        if not self._bank._lists_pause_while_busy:
            return []
        # A synth bank's lists answer nothing while another operation holds the busy
        # flag; the record sizes answer whatever it says.
        size = getattr(lib, self._size)
        index = self._bank._index
        return [n for n in range(self._slots) if _host.call(size, index, n) > 0]

    def _read(self, number):
        lib = _library.load()
        # Room for the largest record: the record may be replaced between two calls.
        buffer = ctypes.create_string_buffer(L.LARGEST_RECORD)
        if _host.call(getattr(lib, self._get), self._bank._index, buffer, number) != 1:
            return None
        data = L.cut_to_own_length(buffer.raw)
        if len(data) < L.HEADER_SIZE or L.own_length(data) > len(data):
            return None
        return self._bank._make_record(self._class, data, number)

    def get(self, number, default=None):
        """The record under `number`, or `default` when the table holds none."""
        record = self._read(self._number(number))
        return default if record is None else record

    def __getitem__(self, number):
        record = self._read(self._number(number))
        if record is None:
            raise KeyError(number)
        return record

    def __contains__(self, number):
        if isinstance(number, bool) or not isinstance(number, int):
            return False
        if not 0 <= number < self._slots:
            return False
        size = getattr(_library.load(), self._size)
        return _host.call(size, self._bank._index, number) > 0

    def __iter__(self):
        for number in self.numbers():
            record = self._read(number)
            if record is not None:
                yield record

    def __len__(self):
        return len(self.numbers())

    def __bool__(self):
        return len(self) > 0

    def __delitem__(self, number):
        self.delete(number)

    def delete(self, number):
        """Deletes the item (nothing happens for an empty slot). A sample header goes only
        when no keymap plays it and it is a downloaded sample or an alias: ItemError
        otherwise."""
        n = self._number(number)
        lib = _library.load()
        operation = f"deleting {_SINGULAR[self._kind]} {n}"
        check(self._bank._call_changing(getattr(lib, self._delete), self._bank._index, n),
              operation)
        if self._kind == "sample_headers" and n in self:
            raise ItemError(
                None,
                f"sample header {n} stays: a keymap plays it, or it is neither a downloaded"
                " sample nor an alias",
                operation,
            )

    def insert(self, record, number=None):
        """Stores a record of this table's kind (a Record or its bytes) under `number`
        (default: the record's own number, which is rewritten to match). In a synth bank
        the synth takes it first."""
        data = record.bytes if isinstance(record, Record) else record
        if not isinstance(data, (bytes, bytearray, memoryview)):
            raise TypeError(f"a record must be a sorcom record or bytes, not {type(record).__name__}")
        kind = L.u8(bytes(data), L.KIND)
        if kind != self._class.kind:
            raise ValueError(
                f"a {_SINGULAR[self._kind]} record has kind {self._class.kind}, not {kind}"
            )
        checked = self._class(data)  # the header and length checks
        n = self._number(checked.number if number is None else number)
        data = L.with_number(checked.bytes, n)
        lib = _library.load()
        check(self._bank._call_changing(getattr(lib, self._insert), self._bank._index, data, n),
              f"inserting {_SINGULAR[self._kind]} {n}")

    def free_number(self, hint=None):
        """An unused number: `hint` when it is free, else the first free one from 130
        (keymaps) or 330 (sample headers); None when the table is full."""
        word = _KINDS[self._kind][4]
        if word is None:
            raise TypeError("programs have no free-number search: any number 0-511 may be used")
        start = _FIRST_FREE[self._kind] if hint is None else self._number(hint)
        slot = ctypes.c_int16(-1)
        fn = getattr(_library.load(), f"SORCOMFINDUNUSED{word}SLOT{self._bank._side}")
        check(_host.call(fn, self._bank._index, start, ctypes.byref(slot)), "finding a free number")
        return None if slot.value < 0 else slot.value

    def __repr__(self):
        return f"<{self._kind} of {self._bank!r}>"


class Bank:
    """The common part of a synth bank (Synth) and the scratch bank (ScratchBank)."""

    _side = None  # "INSYNTHBANK" or "INSCRATCHBANK"
    _list_side = None  # "INSYNTH" or "INSCRATCHBANK"
    _info_side = None  # "INSYNTH" or "INSCRATCHBANK"
    _lists_pause_while_busy = False

    def __init__(self, index):
        self._index = index
        self.programs = ItemTable(self, "programs")
        self.keymaps = ItemTable(self, "keymaps")
        self.sample_headers = ItemTable(self, "sample_headers")

    # Hooks of the two kinds of bank.
    def _call_changing(self, fn, *args):
        return _host.call(fn, *args)

    def _dirty_of(self, kind, number):
        return None

    def _make_record(self, cls, data, number):
        dirty = self._dirty_of(cls, number)
        if cls is not SampleHeader:
            return cls(data, dirty)
        return SampleHeader(data, dirty, **self._sample_info(number))

    def _sample_info(self, number):
        lib = _library.load()
        side = self._info_side
        i = self._index
        room = ctypes.create_string_buffer(FILE_NAME_ROOM)
        has_file = _host.call(getattr(lib, f"SORCOMGETSAMPLEFILENAME{side}"), i, number, room,
                              FILE_NAME_ROOM) == 0
        target = ctypes.c_int16(-1)
        is_alias = _host.call(getattr(lib, f"SORCOMISSAMPLEANALIAS{side}"), i, number,
                              ctypes.byref(target))
        return {
            "file": L.text(room.value) if has_file else None,
            "rate": _host.call(getattr(lib, f"SORCOMGETSAMPLERATEOFSAMPLE{side}"), i, number),
            "bits": _host.call(getattr(lib, f"SORCOMGETRESOLUTIONOFSAMPLE{side}"), i, number),
            "original_size": _host.call(
                getattr(lib, f"SORCOMGETORIGINALSIZEINBYTESOFSAMPLE{side}"), i, number),
            "alias_target": target.value if is_alias else None,
        }

    # ---- aliases, samples, usage ----

    def add_alias(self, alias, target):
        """Makes sample header `alias` play the sample data of `target` (an alias already
        made for `alias` is replaced)."""
        a = _args.number(alias, "an alias number", 0, L.SAMPLE_HEADER_SLOTS - 1)
        t = _args.number(target, "a target number", 0, L.SAMPLE_HEADER_SLOTS - 1)
        fn = getattr(_library.load(), f"SORCOMINSERTALIAS{self._side}")
        check(self._call_changing(fn, self._index, L.alias_record(a, t)),
              f"adding alias {a} of {t}")

    def delete_sample(self, number):
        """Deletes the sample behind a sample-header number (its header and, once nothing
        plays it, its data record)."""
        n = _args.number(number, "a sample-header number", 0, L.SAMPLE_HEADER_SLOTS - 1)
        fn = getattr(_library.load(), f"SORCOMDELETESAMPLE{self._side}")
        check(self._call_changing(fn, self._index, n), f"deleting sample {n}")

    def sample_usage(self, number):
        """(keymap entries that play this header, entries that play its sample data
        directly or through aliases)."""
        n = _args.number(number, "a sample-header number", 0, L.SAMPLE_HEADER_SLOTS - 1)
        lib = _library.load()
        return (
            _host.call(getattr(lib, f"SORCOMGETSAMPLEHDRUSAGECOUNT{self._side}"), self._index, n),
            _host.call(getattr(lib, f"SORCOMGETSAMPLEUSAGECOUNT{self._side}"), self._index, n),
        )

    def _free_program(self):
        taken = set(self.programs.numbers())
        for n in range(128):
            if n not in taken:
                return n
        raise ItemError(None, "every program number 0-127 is taken: give the number of one to replace",
                        "choosing a program number")

    def __repr__(self):
        return f"<{type(self).__name__} {self._index}>"
