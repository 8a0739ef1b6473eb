#!/usr/bin/env python3
"""Writes the seeds of the search's fuzz target that put the scan's filters to work: data
whose dense stretches make a filter on two pattern positions fail again and again (so
that the guard hands over to the dense filter and back), with each instruction set, a
pattern with a rare first byte, and long patterns on periodic data. Run from anywhere; it writes (and replaces) the files
scan_* in tests/fuzz/corpus/search/ and leaves the other seeds alone."""

import pathlib
import random
import struct

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus" / "search"
SETS = {"best": 0, "portable": 1, "sse2": 2, "avx2": 3}


def stretched(rng, length, fill, longest, thin):
    """Stretches of thin bytes alternating with runs of fill bytes, as the unit tests'
    stretchedData makes them."""
    data = bytearray()
    dense = False
    while len(data) < length:
        end = min(length, len(data) + rng.randint(200, 1500))
        while len(data) < end:
            if dense:
                for _ in range(rng.randint(1, longest)):
                    if len(data) < end:
                        data.append(rng.choice(fill))
            if len(data) < end:
                data.append(rng.choice(thin))
        dense = not dense
    return bytes(data)


def seed(window, pattern, content, instructions, ignore_case=False, joker=0, start=0,
         count=0x7FFF):
    window_byte = 0x80 if window == 8192 else window - 1
    flags = (1 if ignore_case else 0) | (2 if joker else 0) | (SETS[instructions] << 2)
    if len(pattern) <= 16:
        length_byte = len(pattern) - 1
    else:
        assert len(pattern) >= 65 and (len(pattern) - 65) % 4 == 0 and len(pattern) <= 573
        length_byte = 0x80 | (len(pattern) - 65) // 4
    head = bytes([window_byte, flags, joker, length_byte]) + pattern
    return head + struct.pack("<hh", start, count) + content


def main():
    rng = random.Random(15)
    zeros = stretched(rng, 6000, b"\0", 12, b"abc\x01")
    letters = stretched(rng, 8000, b"aA", 11, b"bBcC")
    mixed = stretched(rng, 6000, b"\0\0\0\x01", 8, b"abc")
    seeds = {}
    for name in ("portable", "sse2", "avx2"):
        seeds[f"scan_dense_zeros_{name}"] = seed(8192, b"\0" * 8, zeros, name)
        seeds[f"scan_dense_zeros_window100_{name}"] = seed(100, b"\0" * 8, zeros, name)
        seeds[f"scan_dense_run_and_byte_{name}"] = seed(8192, b"\0\0\0\x01", mixed, name)
        seeds[f"scan_dense_folded_letters_{name}"] = seed(8192, b"aaaaaaaaB", letters, name,
                                                     ignore_case=True)
        seeds[f"scan_dense_joker_in_run_{name}"] = seed(8192, b"\0\0\0?\0\0\0\0", zeros, name,
                                                   joker=ord("?"))
    seeds["scan_rare_first_avx2"] = seed(8192, b"\xa7QZ",
                                          stretched(rng, 4000, b"Q", 3, b"\xa7QZabc"), "avx2")
    # Long patterns on self-similar data: candidates that match far into the pattern.
    periodic = b"abc" * 1500
    seeds["scan_long_periodic_best"] = seed(8192, b"abc" * 40 + b"acb" * 15, periodic, "best")
    seeds["scan_long_jokers_window100_best"] = seed(
        100, b"ABC" * 30 + b"?" + b"bca" * 20 + b"??" + b"a" * 40, periodic, "best",
        ignore_case=True, joker=ord("?"))
    for name, content in seeds.items():
        (CORPUS / name).write_bytes(content)


if __name__ == "__main__":
    main()
