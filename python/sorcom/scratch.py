"""The scratch bank: the library's one editing workspace, a bank that no synth holds.
Changing it sends nothing; bank files are opened into it and saved from it, and
`load()` builds a playable program from a WAV file in it, so a bank file can be made
from a folder of WAV files without a synth."""

import os
import struct

from . import _args
from . import _host
from . import _layout as L
from . import _library
from ._bank import Bank, Loaded, check, result_text
from .errors import SampleError

__all__ = ["ScratchBank", "scratch_bank"]

_INDEX = 0


def _channel_count(path):
    """The channel count in a RIFF WAVE file's format chunk, or None when the file has
    none (the library then decides what the file is)."""
    try:
        with open(path, "rb") as f:
            head = f.read(12)
            if len(head) < 12 or head[:4] != b"RIFF" or head[8:12] != b"WAVE":
                return None
            for _ in range(256):  # a file has a handful of chunks before its format
                chunk = f.read(8)
                if len(chunk) < 8:
                    return None
                size = struct.unpack_from("<I", chunk, 4)[0]
                if chunk[:4] == b"fmt ":
                    fmt = f.read(min(size, 16))
                    return struct.unpack_from("<H", fmt, 2)[0] if len(fmt) >= 4 else None
                f.seek(size + (size & 1), os.SEEK_CUR)
    except OSError:
        return None
    return None


class ScratchBank(Bank):
    """The scratch bank (index 0). `programs`, `keymaps` and `sample_headers` are its
    tables; every change counts towards its unsaved-changes state."""

    _side = "INSCRATCHBANK"
    _list_side = "INSCRATCHBANK"
    _info_side = "INSCRATCHBANK"

    def __init__(self):
        super().__init__(_INDEX)

    def __eq__(self, other):
        return isinstance(other, ScratchBank)

    def __hash__(self):
        return hash("scratch")

    def _lib(self):
        return _library.load()

    @property
    def dirty(self):
        return _host.call(self._lib().SORCOMISSCRATCHBANKDIRTY, _INDEX) != 0

    def undo_performed(self):
        _host.call(self._lib().SORCOMUNDOACTIONWASPERFORMEDONSCRATCHBANK, _INDEX)

    def clear(self):
        """Empties the scratch bank."""
        _host.call(self._lib().SORCOMRESETSCRATCHBANK, _INDEX)

    def open_bank(self, path):
        """Reads a bank file into the scratch bank (a damaged one as far as it reads)."""
        raw = _args.path(path)
        check(_host.call(self._lib().SORCOMOPENSORVELLOBANKFILEINTOSCRATCHBANK, _INDEX, raw),
              f"opening {path!s} into the scratch bank")

    def save_bank(self, path):
        """Writes the scratch bank to a bank file (replacing it in one step)."""
        raw = _args.path(path)
        check(_host.call(self._lib().SORCOMSAVESCRATCHBANKTOSORVELLOBANKFILE, _INDEX, raw, 0),
              f"saving the scratch bank to {path!s}")

    def send_wav(self, path, first, second=None, root_key=60, loop=False):
        """Adds the sample header(s) and sample record(s) of a WAV file under `first` (a
        mono file, or a stereo file's first channel) and `second` (its second channel)."""
        raw = _args.path(path)
        a = _args.number(first, "a sample-header number", 0, L.SAMPLE_HEADER_SLOTS - 1)
        b = -1 if second is None else _args.number(second, "a sample-header number", 0,
                                                   L.SAMPLE_HEADER_SLOTS - 1)
        code = _host.call(self._lib().SORCOMSENDWAVTOSAMPLESLOTINSCRATCHBANK, _INDEX, raw,
                          _args.number(root_key, "the root key", 0, 127), _args.flag(loop), a, b)
        check(code, f"adding {path!s} as sample {a}")

    def _free(self, table, code, operation):
        number = table.free_number()
        if number is None:
            raise SampleError(code, result_text(code), operation)
        return number

    def load(self, path, program=None, root_key=60, loop=False):
        """Makes program `program` (0-511; default the first number 0-127 the bank does
        not hold) from a WAV file, as a synth's load does: per channel a sample header
        and a keymap over the whole keyboard, then the program. Nothing is sent. Returns
        what was made (a Loaded)."""
        raw = _args.path(path)
        key = _args.number(root_key, "the root key", 0, 127)
        number = self._free_program() if program is None else _args.number(
            program, "a program number", 0, L.PROGRAM_SLOTS - 1)
        operation = f"loading {path!s} as program {number} of the scratch bank"
        stereo = (_channel_count(raw) or 1) > 1
        samples = [self._free(self.sample_headers, 5, operation)]
        self.send_wav(raw, samples[0], None, key, loop)
        if samples[0] not in self.sample_headers:
            raise SampleError(8, result_text(8), operation)
        if stereo:
            samples.append(self._free(self.sample_headers, 5, operation))
            check(_host.call(self._lib().SORCOMSENDWAVTOSAMPLESLOTINSCRATCHBANK, _INDEX, raw, key,
                             _args.flag(loop), -1, samples[1]), operation)
        name = os.path.basename(raw)
        keymaps = []
        for sample in samples:
            keymap = self._free(self.keymaps, 10, operation)
            self.keymaps.insert(L.default_keymap(keymap, sample, name))
            keymaps.append(keymap)
        self.programs.insert(L.default_program(number, keymaps, name))
        return Loaded(number, tuple(samples), tuple(keymaps))


_the_scratch_bank = ScratchBank()


def scratch_bank():
    """The scratch bank."""
    return _the_scratch_bank
