"""Records decoded from bytes: every field is read only where the record holds it, and
a record that claims more bytes than it has is refused."""

import struct

import pytest

import sorcom


def _record(kind, number, data, name=b"name"):
    return struct.pack("<BBHH", kind, 0, number, len(data)) + name.ljust(16, b"\0") + data


def _program(layer_offsets, layers_bytes):
    head = bytes([0, 0, len(layer_offsets), 0])
    head += b"".join(struct.pack("<H", o) for o in layer_offsets)
    return _record(3, 9, head + layers_bytes)


def _layer(keymap):
    layer = bytearray(50)
    struct.pack_into("<H", layer, 10, keymap)
    return bytes(layer)


CASES = [
    # a two-layer program: both keymaps
    (_program([8, 58], _layer(130) + _layer(131)), "keymaps", (130, 131)),
    # three layers announced, one there: what the record holds
    (_program([10, 60, 110], _layer(140)), "keymaps", (140,)),
    # a layer offset past the record's end
    (_program([500], b""), "keymaps", ()),
    # a keymap with two entries and two stray bytes
    (_record(1, 130, bytes([0, 127]) + bytes([127, 0, 74, 1]) + bytes([1, 0, 75, 1]) + b"xy"),
     "sample_headers", (330, 331)),
    # a keymap without entries
    (_record(1, 130, b""), "sample_headers", ()),
    # a sample header cut after its end offset
    (_record(2, 400, struct.pack("<II", 0, 800)), "loop", None),
    (_record(2, 400, struct.pack("<II", 0, 800)), "end", 800),
    (_record(2, 400, struct.pack("<II", 0, 800)), "amplitude", None),
    # a looped 16-bit header
    (_record(2, 400, struct.pack("<IIIBB", 0, 800, 200, 244, 6) + bytes(10)), "loop", (200, 800)),
    (_record(2, 400, struct.pack("<IIIBB", 0, 800, 200, 244, 6) + bytes(10)), "format_bits", 16),
    (_record(2, 400, struct.pack("<IIIBB", 0, 800, 800, 246, 2) + bytes(10)), "loop", None),
]


@pytest.mark.parametrize("data,field,value", CASES)
def test_fields_are_read_where_the_record_holds_them(data, field, value):
    record = sorcom.record_from_bytes(data)
    assert getattr(record, field) == value
    assert record.bytes == data and record.size == len(data)


def test_the_header_fields_and_name():
    record = sorcom.record_from_bytes(_record(3, 77, bytes(6), name=b"sixteen-chars-xx"))
    assert (type(record), record.number, record.data_length, record.name) == (
        sorcom.Program, 77, 6, "sixteen-chars-xx")
    undecodable = sorcom.record_from_bytes(_record(1, 1, b"", name=b"caf\xe9"))
    assert undecodable.name_bytes == b"caf\xe9"
    assert undecodable.name.encode("utf-8", "surrogateescape") == b"caf\xe9"


@pytest.mark.parametrize("data", [
    b"",
    bytes([3]) + bytes(20),  # shorter than the header
    _record(3, 1, bytes(10))[:-1],  # one byte less than its data length says
    _record(4, 1, b""),  # no item kind
    _record(5, 1, b""),  # an alias record is not an item record
])
def test_a_record_that_is_not_whole_is_refused(data):
    with pytest.raises(ValueError):
        sorcom.record_from_bytes(data)


def test_extra_bytes_beyond_the_records_own_length_are_left_out():
    data = _record(1, 130, bytes([0, 127, 127, 0, 74, 1]))
    assert sorcom.record_from_bytes(data + b"tail").bytes == data
