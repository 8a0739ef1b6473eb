#!/usr/bin/env python3
"""Writes samples/demo.exe: a small PE32+ image with three sections, for the README's
examples. Its code is not meant to run; its headers and sections are real."""
import os
import struct

TEXT = bytes.fromhex("554889e5e811000000e82a0000004883c4205dc3") + b"\xcc" * 12
RDATA = b"Trial version - please register\x00Copyright demo\x00"
DATA = b"Trial\x00" + bytes.fromhex("e8ffffffff") + b"counter\x00" + struct.pack("<I", 41)


def padded(data, size=0x200):
    return data + b"\x00" * (size - len(data))


def section(name, raw, pointer, characteristics):
    return struct.pack("<8sIIIIIIHHI", name, len(raw), pointer + 0x1000, 0x200, pointer, 0, 0,
                       0, 0, characteristics)


dos = bytearray(0x80)
dos[0:2] = b"MZ"
struct.pack_into("<HHHHHHHHHHHHH", dos, 2, 0x90, 3, 0, 4, 0, 0xFFFF, 0, 0xB8, 0, 0, 0, 0x40, 0)
struct.pack_into("<I", dos, 60, 0x80)
dos[0x40:0x40 + 39] = b"This program cannot be run in DOS mode."

coff = b"PE\x00\x00" + struct.pack("<HHIIIHH", 0x8664, 3, 0x676E6F00, 0, 0, 0xF0, 0x22)
optional = bytearray(0xF0)
struct.pack_into("<H", optional, 0, 0x20B)  # PE32+
sections = (section(b".text", TEXT, 0x200, 0x60000020) +
            section(b".rdata", RDATA, 0x400, 0x40000040) +
            section(b".data", DATA, 0x600, 0xC0000040))
headers = bytes(dos) + coff + bytes(optional) + sections
image = padded(headers) + padded(TEXT) + padded(RDATA) + padded(DATA)

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "demo.exe"), "wb") as f:
    f.write(image)
