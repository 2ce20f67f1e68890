#!/usr/bin/env python3
"""Writes the seed inputs of every fuzz target into corpus/<target>/seed-*.
Findings are kept beside them as corpus/<target>/regression-*."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULTS = [10, 10, 10, 10, 100, -30, 2, -2, 0, 0.1, 0, 1]
PARALLEL = DEFAULTS[:11] + [0.5]
NAN = float("nan")
INF = float("inf")


def doubles(values):
    return b"".join(struct.pack("<d", v) for v in values)


def i32(v):
    return struct.pack("<i", v)


def string(text):
    return i32(len(text)) + text


HEADER = i32(0x70666674) + i32(0x00010000)  # 'pfft', version 1.0.0


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed-" + name), "wb") as f:
        f.write(data)


def vst3_state():
    state = doubles(DEFAULTS) + i32(0)
    seeds = {
        "default": b"\0\0" + state,
        "bypassed": b"\0\0" + doubles(DEFAULTS) + i32(1),
        "parallel": b"\0\0" + doubles(PARALLEL) + i32(0),
        "in-pieces-of-3": b"\3\0" + state,
        "second-read-fails": b"\1\2" + state,
        "cut-in-a-value": b"\0\0" + state[:50],
        "no-bypass-word": b"\0\0" + state[:96],
        "nonsense-values": b"\0\0" + doubles([NAN, INF, -INF, 1e300, -1e300, 0, 5, -100, 7, 1, 99, -1]) + i32(-1),
        "empty": b"\0\0",
        "longer": b"\0\0" + state + b"\xff" * 40,
    }
    for name, data in seeds.items():
        write("vst3_set_state", name, data)


def vst3_text():
    def text(index, s):
        return bytes([index]) + "".join(c + "\0" for c in s).encode("latin-1")

    seeds = {
        "threshold": text(5, "-40.0"),
        "power-exponent": text(0, "1e2"),
        "bypass-on": text(15, "on"),
        "bypass-off": text(15, "off"),
        "preset": text(14, "0.5"),
        "blank-plus": text(1, "  +12.5 ms"),
        "nan": text(6, "nan"),
        "inf": text(7, "-inf"),
        "huge": text(10, "1e400"),
        "unknown-id": text(13, "3"),
        "no-number": text(11, "abc"),
        "full-buffer": bytes([8]) + b"9\0" * 128,
    }
    for name, data in seeds.items():
        write("vst3_value_by_string", name, data)


def vst2_chunks():
    program = HEADER + doubles(DEFAULTS)
    write("vst2_program_chunk", "default", program)
    write("vst2_program_chunk", "headerless", doubles(PARALLEL))
    write("vst2_program_chunk", "cut-short", program[:60])
    write("vst2_program_chunk", "nonsense-values", HEADER + doubles([NAN, INF, -INF, 1e300, -5, 0, 5, 1, 7, 1, 99, -1]))
    write("vst2_program_chunk", "header-only", HEADER)

    def slot(name, values):
        return string(name) + b"\1" + doubles(values)

    bank = HEADER + slot(b"Serial Shaper", DEFAULTS) + slot(b"Parallel Shaper", PARALLEL)
    write("vst2_bank_chunk", "factory", bank)
    write("vst2_bank_chunk", "empty-slot", HEADER + slot(b"A", DEFAULTS) + string(b"") + b"\0")
    write("vst2_bank_chunk", "cut-in-a-name", bank[:14])
    write("vst2_bank_chunk", "huge-name-length", HEADER + i32(0x7FFFFFFF) + b"abc")
    write("vst2_bank_chunk", "negative-name-length", HEADER + i32(-4) + b"abcd")
    write("vst2_bank_chunk", "name-with-nul", HEADER + slot(b"a\0b" + b"x" * 40, PARALLEL) + slot(b"", DEFAULTS))
    write("vst2_bank_chunk", "old-version", i32(0x70666674) + i32(0) + doubles(PARALLEL))


def vst2_text():
    seeds = {
        "threshold": b"\5\0-25",
        "clamped": b"\5\0" + b"5",
        "power": b"\0\0" + b"55.5",
        "nan": b"\6\0nan",
        "inf": b"\7\0-inf",
        "exponent": b"\x0a\0" + b"1e-400",
        "no-text": b"\3\xff",
        "invalid-index": b"\x0c\0" + b"1",
        "negative-index": b"\x0d\0" + b"1",
        "long": b"\1\0" + b"9" * 400,
        "blanks": b"\2\0" + b" \t+3",
    }
    for name, data in seeds.items():
        write("vst2_string_to_parameter", name, data)


def sequences():
    # Operation codes as the sequence targets read them.
    def blk(op, size_byte, frames_byte, layout, kind, *rest):
        return bytes([op, size_byte, frames_byte, layout, kind] + list(rest))

    tone = [3, 40, 30, 0, 1]  # a tone with a special value, at a position
    vst3 = {
        "blocks-64-and-32": blk(0, 0, 7, 0, 1, 64, 20) + blk(0, 1, 8, 0, 1, 64, 20) + blk(1, 0, 4, 0, 0),
        "nan-then-clean": blk(0, 0, 7, 0, 3, 64, 20, 3, 0, 0) + blk(0, 0, 7, 0, 1, 64, 20),
        "automation": bytes([2, 5, 0, 10, 0, 0, 0, 0, 200]) + blk(0, 0, 5, 0, 1, 32, 9),
        "ui-edit": bytes([3, 5, 240, 4]) + blk(0, 0, 5, 0, 1, 32, 9),
        "state-random": bytes([4, 20]) + bytes(range(20)) + blk(0, 0, 5, 0, 1, 32, 9),
        "state-save-load": bytes([5, 3, 11, 240, 2, 6]) + blk(0, 0, 5, 0, 1, 32, 9),
        "preset": bytes([7, 100, 0x80, 0x80]) + blk(0, 0, 5, 0, 1, 32, 9),
        "bus-stereo": bytes([8, 1, 1, 1, 1, 4]) + blk(0, 0, 5, 0, 1, 32, 9),
        "setup-nonsense": bytes([9, 0, 0, 3, 8, 9, 1, 2, 4]) + blk(0, 0, 5, 0, 1, 32, 9),
        "odd-layouts": blk(0, 0, 5, 1, 1, 32, 9) + blk(0, 0, 5, 2, 1, 32, 9) + blk(0, 0, 5, 4, 1, 32, 9)
        + blk(0, 0, 5, 8, 1, 32, 9) + blk(0, 0, 5, 16, 1, 32, 9) + blk(0, 1, 5, 32, 1, 32, 9),
        "bypass": bytes([13, 250]) + blk(0, 0, 5, 0, 1, 32, 9),
        "activate": bytes([10, 1, 11, 0x85, 10, 0]) + blk(0, 0, 5, 0, 1, 32, 9),
        "texts": bytes([12, 5, 0, 0, 0x80]),
    }
    for name, data in vst3.items():
        write("vst3_sequence", name, data)

    vst2 = {
        "three-functions": bytes([0, 0, 7, 0, 1, 64, 20, 1, 1, 7, 0, 1, 64, 20, 2, 2, 7, 0, 1, 64, 20]),
        "nan-then-clean": bytes([0, 0, 7, 0, 3, 64, 20, 3, 0, 0, 0, 0, 7, 0, 1, 64, 20]),
        "set-parameter": bytes([3, 5, 0, 0, 0x80, 0, 0, 7, 0, 1, 64, 20]),
        "text": bytes([4, 5, 3]) + b"-45" + bytes([0, 0, 7, 0, 1, 64, 20]),
        "chunks": bytes([5, 1, 10]) + bytes(range(20)) + bytes([6, 7]),
        "programs": bytes([8, 1, 9, 5]) + b"Named" + bytes([8, 0, 8, 3]),
        "rates-and-blocks": bytes([10, 5, 11, 2, 10, 0, 11, 0, 12, 1, 0, 0, 7, 0, 1, 64, 20]),
        "speakers": bytes([13, 2, 2, 0, 13, 0, 0, 3, 0, 0, 7, 0, 1, 64, 20]),
        "null-buffers": bytes([0, 0, 7, 1, 1, 64, 20, 1, 1, 7, 2, 1, 64, 20]),
        "texts": bytes([14, 5, 0, 0, 0x80]),
    }
    for name, data in vst2.items():
        write("vst2_sequence", name, data)


def lv2_state():
    # Type byte (0: chunk, 1: string, 2: int, 3: none), key byte (0 mod 4:
    # another key), then the property.
    state = doubles(DEFAULTS) + i32(0)
    seeds = {
        "default": b"\0\1" + state,
        "parallel-bypassed": b"\0\1" + doubles(PARALLEL) + i32(7),
        "nonsense-values": b"\0\1" + doubles([NAN, INF, -INF, 1e300, -5, 0, 5, 1, 7, 1, 99, -1]) + i32(-1),
        "parameters-only": b"\0\1" + doubles(DEFAULTS),
        "one-byte-long": b"\0\1" + state + b"\0",
        "as-string": b"\1\1" + state,
        "untyped": b"\3\1" + state,
        "other-key": b"\0\0" + state,
        "empty": b"\0\1",
    }
    for name, data in seeds.items():
        write("lv2_restore", name, data)


if __name__ == "__main__":
    vst3_state()
    vst3_text()
    vst2_chunks()
    vst2_text()
    sequences()
    lv2_state()
