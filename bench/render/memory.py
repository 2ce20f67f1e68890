#!/usr/bin/env python3
"""bench/render/memory.py [RENDERER]: the most memory ruvo-render holds
(maximum resident set) for inputs of growing length, from a file and through
pipes, and for growing channel counts: the figures the README states.
"""
import os
import struct
import subprocess
import sys
import tempfile
import time

RATE = 44100


def wav_header(channels, frames):
    data = frames * channels * 2
    return (b"RIFF" + struct.pack("<I", 36 + data) + b"WAVE" + b"fmt " +
            struct.pack("<IHHIIHH", 16, 1, channels, RATE, RATE * channels * 2, channels * 2, 16) + b"data" +
            struct.pack("<I", data))


def write_input(path, channels, frames):
    with open(path, "wb") as f:
        f.write(wav_header(channels, frames))
        block = bytes(range(256)) * 256
        left = frames * channels * 2
        while left > 0:
            f.write(block[:min(left, len(block))])
            left -= len(block)


def peak_kib(command, stdin=None):
    """The program's own high-water mark (VmHWM), read while it runs: the
    rusage of a child also counts the copy of this interpreter it began as."""
    child = subprocess.Popen(command, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    peak = 0
    while child.poll() is None:
        try:
            with open("/proc/%d/status" % child.pid) as status:
                for line in status:
                    if line.startswith("VmHWM:"):
                        peak = max(peak, int(line.split()[1]))
        except (FileNotFoundError, ProcessLookupError):
            pass
        time.sleep(0.002)
    if child.returncode != 0:
        sys.exit("%s failed" % " ".join(command))
    return peak


def main():
    render = sys.argv[1] if len(sys.argv) > 1 else "build/release/tools/ruvo-render/ruvo-render"
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "out.wav")
        for minutes in (1, 10, 60):
            path = os.path.join(work, "in.wav")
            write_input(path, 1, minutes * 60 * RATE)
            from_file = peak_kib([render, "--quiet", path, out])
            with open(path, "rb") as f:
                piped = peak_kib([render, "--quiet", "-", "-"], stdin=f)
            print("%3d min mono: file %6.1f MB, pipe in and out %6.1f MB" % (minutes, from_file / 1024, piped / 1024))
        for channels in (2, 16, 64):
            path = os.path.join(work, "wide.wav")
            write_input(path, channels, RATE)
            print("%3d channels: %6.1f MB" % (channels, peak_kib([render, "--quiet", path, out]) / 1024))


if __name__ == "__main__":
    main()
