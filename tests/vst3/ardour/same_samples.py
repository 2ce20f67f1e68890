#!/usr/bin/python3
"""same_samples.py A.wav B.wav: exit 0 when two 32-bit float WAV files of
the same channel count hold the same samples bit for bit, 1 otherwise;
prints where they differ. sox compares in 32-bit integers and would hide
small differences."""
import struct
import sys


def samples(path):
    with open(path, "rb") as f:
        d = f.read()
    if d[:4] != b"RIFF" or d[8:12] != b"WAVE":
        sys.exit(f"{path}: not a WAV file")
    pos, kind, data = 12, None, None
    while pos + 8 <= len(d):
        chunk, size = d[pos:pos + 4], struct.unpack_from("<I", d, pos + 4)[0]
        body = d[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            tag, channels, _, _, _, bits = struct.unpack_from("<HHIIHH", body)
            if tag == 0xFFFE:  # extensible: the real tag opens the sub-format
                tag = struct.unpack_from("<H", body, 24)[0]
            kind = (tag, channels, bits)
        elif chunk == b"data":
            data = body
        pos += 8 + size + (size & 1)
    if kind is None or kind[0] != 3 or kind[2] != 32 or data is None:
        sys.exit(f"{path}: not 32-bit float ({kind})")
    return kind[1], struct.unpack(f"<{len(data) // 4}f", data)


(channels_a, a), (channels_b, b) = samples(sys.argv[1]), samples(sys.argv[2])
if channels_a != channels_b:
    print(f"{channels_a} channels against {channels_b}")
    sys.exit(1)
if len(a) != len(b):
    print(f"{len(a)} samples against {len(b)}")
    sys.exit(1)
differ = [i for i, (x, y) in enumerate(zip(a, b)) if x != y]
largest = max((abs(x - y) for x, y in zip(a, b)), default=0.0)
print(f"{len(differ)} of {len(a)} samples differ, largest by {largest:.3g}"
      + (f", first at {differ[0]}" if differ else "")
      + f"; silent samples {sum(1 for x in a if x == 0.0)} and {sum(1 for y in b if y == 0.0)}")
sys.exit(1 if differ else 0)
