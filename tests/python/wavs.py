"""WAV files for the tests, written with Python's own wave module (not the library), and
the bytes a synth's sample memory must hold for one of their channels."""

import math
import struct
import wave


def frames_of(channels, bits, frames):
    """Interleaved sample bytes: a different tone per channel, as the file stores them."""
    out = bytearray()
    for i in range(frames):
        for c in range(channels):
            v = math.sin(2 * math.pi * (220 + 110 * c) * i / 22050)
            if bits == 16:
                out += struct.pack("<h", int(12000 * v))
            else:
                out.append(128 + int(100 * v))
    return bytes(out)


def write_wav(path, channels=1, bits=16, rate=22050, frames=1000, loop=None):
    """Writes a PCM WAV file; `loop` (start, end) in frames adds a sampler chunk with
    that loop. Returns the sample bytes as stored."""
    data = frames_of(channels, bits, frames)
    with wave.open(str(path), "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(bits // 8)
        w.setframerate(rate)
        w.writeframes(data)
    if loop is not None:
        _add_sampler_chunk(path, *loop)
    return data


def _add_sampler_chunk(path, start, end):
    # smpl: nine u32 fields, then one loop of six u32 (id, type, start, end, fraction, count)
    body = struct.pack("<9I", 0, 0, 0, 60, 0, 0, 0, 1, 0) + struct.pack("<6I", 0, 0, start, end,
                                                                        0, 0)
    with open(path, "r+b") as f:
        f.seek(0, 2)
        f.write(b"smpl" + struct.pack("<I", len(body)) + body)
        size = f.tell() - 8
        f.seek(4)
        f.write(struct.pack("<I", size))


def channel_bytes(data, channels, bits, channel):
    """What the synth receives for one channel (0 first): that channel's samples, signed
    (8-bit samples are stored offset by 128)."""
    width = bits // 8
    step = width * channels
    out = bytearray()
    for at in range(channel * width, len(data), step):
        sample = data[at : at + width]
        out += bytes([(sample[0] + 128) & 0xFF]) if width == 1 else sample
    return bytes(out)
