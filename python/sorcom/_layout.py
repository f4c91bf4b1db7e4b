"""The byte layouts of the records the library hands out and takes, in one place: item
records (programs, keymaps, sample headers), names-list entries and alias records, all
little-endian. Every read is checked against the record's length: a field the record is
too short to hold reads as None.
"""

import os
import struct

# Item record: a 22-byte header, then the data.
HEADER_SIZE = 22
KIND = 0  # u8: 1 keymap, 2 sample header, 3 program
RESERVED = 1  # u8
NUMBER = 2  # u16: the item number
DATA_LENGTH = 4  # u16: bytes after the header
NAME = 6  # 16 bytes, not necessarily NUL-terminated
NAME_SIZE = 16

KIND_KEYMAP = 1
KIND_SAMPLE_HEADER = 2
KIND_PROGRAM = 3
KIND_ALIAS = 5

# Program data: the layer count, then the offsets (from the data's start) of the layers;
# a layer names the keymap it plays.
PROGRAM_LAYER_COUNT = 24  # u8
PROGRAM_LAYER_OFFSETS = 26  # u16 each
LAYER_KEYMAP = 10  # u16, from the layer's start
LAYER_SIZE = 50

# Keymap data: 4-byte entries from offset 24; each names the sample header it plays.
KEYMAP_ENTRIES = 24
KEYMAP_ENTRY_SIZE = 4
ENTRY_SAMPLE_HEADER = 2  # u16, from the entry's start

# Sample header data (46-byte records).
SAMPLE_HEADER_SIZE = 46
SAMPLE_START = 22  # u32, bytes of one channel
SAMPLE_END = 26  # u32
SAMPLE_LOOP_START = 30  # u32
SAMPLE_AMPLITUDE = 34  # u8
SAMPLE_FORMAT = 35  # u8: 6 for 16-bit samples, 2 otherwise
SAMPLE_PITCH = 37  # i8: the semitone byte
SAMPLE_FORMAT_16_BIT = 6

# Names-list entry: the item number and the 16 name bytes.
ENTRY_SIZE = 18
ENTRY_NUMBER = 0
ENTRY_NAME = 2

# Alias record: {5, 0, alias u16, target u16}.
ALIAS_SIZE = 6
ALIAS_NUMBER = 2
ALIAS_TARGET = 4

# Table sizes and where free-number searches begin.
PROGRAM_SLOTS = 512
KEYMAP_SLOTS = 512
SAMPLE_HEADER_SLOTS = 1024
FIRST_FREE_KEYMAP = 130
FIRST_FREE_SAMPLE_HEADER = 330
# The largest record an item table can hand out (its sizes are 16-bit signed).
LARGEST_RECORD = 32767


def u8(data, offset):
    return data[offset] if offset + 1 <= len(data) else None


def i8(data, offset):
    v = u8(data, offset)
    return None if v is None else (v - 256 if v >= 128 else v)


def u16(data, offset):
    return struct.unpack_from("<H", data, offset)[0] if offset + 2 <= len(data) else None


def u32(data, offset):
    return struct.unpack_from("<I", data, offset)[0] if offset + 4 <= len(data) else None


def name_bytes(data, offset=NAME):
    """The 16-byte name field up to its first NUL (b"" when the record is too short)."""
    if offset + NAME_SIZE > len(data):
        return b""
    raw = bytes(data[offset : offset + NAME_SIZE])
    end = raw.find(b"\0")
    return raw if end < 0 else raw[:end]


def text(raw):
    """Bytes from the library as str, losslessly (undecodable bytes kept as escapes)."""
    return os.fsdecode(raw)


def own_length(data):
    """The length a record gives itself (data length + 22), or None without a header."""
    length = u16(data, DATA_LENGTH)
    return None if length is None else HEADER_SIZE + length


def cut_to_own_length(data):
    """A record read into a larger buffer, cut to the length its header gives."""
    own = own_length(data)
    return bytes(data) if own is None or own > len(data) else bytes(data[:own])


def with_number(record, number):
    """The record with its item number replaced."""
    out = bytearray(record)
    struct.pack_into("<H", out, NUMBER, number)
    return bytes(out)


def program_keymaps(data):
    """The keymap numbers of a program's layers, as far as the record holds them."""
    count = u8(data, PROGRAM_LAYER_COUNT)
    keymaps = []
    for i in range(count or 0):
        layer = u16(data, PROGRAM_LAYER_OFFSETS + 2 * i)
        if layer is None:
            break
        keymap = u16(data, HEADER_SIZE + layer + LAYER_KEYMAP)
        if keymap is not None:
            keymaps.append(keymap)
    return tuple(keymaps)


def keymap_sample_headers(data):
    """The sample-header numbers of a keymap's entries, as far as the record holds them."""
    headers = []
    at = KEYMAP_ENTRIES
    while at + KEYMAP_ENTRY_SIZE <= len(data):
        headers.append(u16(data, at + ENTRY_SAMPLE_HEADER))
        at += KEYMAP_ENTRY_SIZE
    return tuple(headers)


def entries(buffer, count):
    """(number, name bytes) of the first `count` names-list entries of a buffer."""
    out = []
    for i in range(count):
        at = i * ENTRY_SIZE
        out.append((u16(buffer, at + ENTRY_NUMBER), name_bytes(buffer, at + ENTRY_NAME)))
    return out


def alias_record(alias, target):
    return struct.pack("<BBHH", KIND_ALIAS, 0, alias, target)


def _name_field(name):
    """A name as the 16-byte field: cut to 16 bytes, zero-padded."""
    return bytes(name[:NAME_SIZE]).ljust(NAME_SIZE, b"\0")


def _header(kind, number, data_length, name):
    return struct.pack("<BBHH", kind, 0, number, data_length) + _name_field(name)


def default_keymap(number, sample_header, name):
    """The keymap that plays one sample header over the whole keyboard (28 bytes)."""
    data = bytes([0, 127, 127, 0]) + struct.pack("<H", sample_header)
    return _header(KIND_KEYMAP, number, len(data), name) + data


# Bytes of a default program's layer (offset within the layer: value); +7 and +34 depend
# on the layer and the program.
_LAYER_BYTES = {2: 0x7F, 4: 0x7F, 16: 0xD0, 17: 0x0A, 24: 0x40, 26: 0xC0, 27: 0x04, 30: 0xC1,
                31: 0x0A, 32: 0x11, 37: 0x0D, 40: 0xE0, 41: 0x0A, 42: 0x1A, 45: 0x29}


def _layer(keymap, byte7, byte34):
    layer = bytearray(LAYER_SIZE)
    for offset, value in _LAYER_BYTES.items():
        layer[offset] = value
    layer[7] = byte7
    layer[34] = byte34
    struct.pack_into("<H", layer, LAYER_KEYMAP, keymap)
    return bytes(layer)


def default_program(number, keymaps, name):
    """The program that plays one keymap (78 bytes) or two, the first channel's and the
    second's (130 bytes)."""
    if len(keymaps) == 1:
        head = bytes([0, 0, 1, 0]) + struct.pack("<H", 6)
        layers = _layer(keymaps[0], 0x2F, 0x60)
    else:
        head = bytes([0, 0, 2, 0]) + struct.pack("<HH", 8, 58)
        layers = _layer(keymaps[0], 0x20, 0x75) + _layer(keymaps[1], 0x3F, 0x75)
    data = head + layers
    return _header(KIND_PROGRAM, number, len(data), name) + data
