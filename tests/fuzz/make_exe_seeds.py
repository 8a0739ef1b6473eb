#!/usr/bin/env python3
"""Writes the seed corpus of the executable probe's fuzz target: small MZ, NE and PE
files, each near one of the probe's decisions. Run from anywhere; it replaces the files
in tests/fuzz/corpus/exe_probe/."""

import pathlib
import struct

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus" / "exe_probe"


def dos_header(signature=b"MZ", last_page=64, pages=1, paragraphs=4, relocations=64,
               extended=64):
    header = bytearray(64)
    header[0:2] = signature
    struct.pack_into("<HH", header, 2, last_page, pages)
    struct.pack_into("<H", header, 8, paragraphs)
    struct.pack_into("<H", header, 24, relocations)
    struct.pack_into("<I", header, 60, extended)
    return bytes(header)


def with_extended(extended_header, offset=64, **dos):
    image = bytearray(dos_header(extended=offset, **dos))
    image.extend(bytes(max(0, offset - len(image))))
    image[offset:offset + len(extended_header)] = extended_header
    return bytes(image)


def ne(entry_table=0, code_segment=1, segments=1):
    header = bytearray(64)
    header[0:2] = b"NE"
    struct.pack_into("<H", header, 6, entry_table)
    struct.pack_into("<H", header, 22, code_segment)
    struct.pack_into("<H", header, 28, segments)
    return with_extended(bytes(header))


def pe(sections, optional_size=224, machine=0x14C, count=None, x=0x80, alignment=0x200,
       string_table=False):
    image = bytearray(dos_header(extended=x))
    image.extend(bytes(x - len(image)))
    image += b"PE\0\0" + struct.pack("<HHIIIHH", machine,
                                     len(sections) if count is None else count,
                                     0, 0, 0, optional_size, 0x0102)
    optional = bytearray(max(optional_size, 112))
    struct.pack_into("<H", optional, 0, 0x10B if machine == 0x14C else 0x20B)
    struct.pack_into("<II", optional, 32, 0x1000, alignment)
    image += optional[:optional_size]
    table = len(image)
    image.extend(bytes(40 * len(sections)))
    image.extend(bytes(max(0, x + 24 + 112 - len(image))))
    raw = -(-len(image) // alignment) * alignment
    strings = bytearray(4)  # names longer than 8 bytes, behind two symbols
    for i, (name, data) in enumerate(sections):
        size = -(-len(data) // alignment) * alignment
        if string_table and len(name) > 8:
            name, strings = b"/%d" % len(strings), strings + name + b"\0"
        header = name.ljust(8, b"\0")[:8] + struct.pack(
            "<IIIIIIHHI", len(data), 0x1000 * (i + 1), size, raw if size else 0, 0, 0, 0, 0,
            0x60000020)
        image[table + 40 * i:table + 40 * (i + 1)] = header
        image.extend(bytes(raw + size - len(image)))
        image[raw:raw + len(data)] = data
        raw += size
    if len(strings) > 4:
        struct.pack_into("<II", image, x + 12, len(image), 2)
        struct.pack_into("<I", strings, 0, len(strings))
        image += bytes(2 * 18) + strings
    return bytes(image)


def seeds():
    three = [(b".text", b"\x55\x8b\xec\xc3"), (b".data", b"data"), (b".rsrc", b"rsrc")]
    full = pe(three)
    yield "empty", b""
    yield "short-63", dos_header()[:63]
    yield "dos-plain", dos_header(paragraphs=2, relocations=28, extended=0)
    yield "dos-zm", dos_header(b"ZM", paragraphs=2, relocations=28, extended=0)
    yield "dos-negative-image", dos_header(last_page=100, pages=0, paragraphs=2, relocations=28)
    yield "dos-image-too-large", dos_header(last_page=65, paragraphs=2, relocations=28)
    yield "dos-relocations-27", dos_header(relocations=27)
    yield "extended-offset-zero", with_extended(b"", offset=0) + bytes(64)
    yield "extended-offset-huge", dos_header(extended=0xFFFFFFFF) + b"PE\0\0"
    yield "extended-at-end", dos_header(extended=64)
    for signature in (b"LE", b"LX", b"W3", b"MP", b"pe"):
        yield "kind-" + signature.decode(), with_extended(signature + bytes(30))
    yield "ne-ok", ne()
    yield "ne-code-segment", ne(code_segment=5, segments=4)
    yield "ne-entry-table", ne(entry_table=3 * 9000 + 3, code_segment=5, segments=4)
    yield "ne-cut-short", ne()[:-1]
    yield "pe-three-sections", full
    yield "pe-no-sections", pe([])
    yield "pe-no-optional-header", pe(three, optional_size=0)
    yield "pe32plus", pe(three, optional_size=240, machine=0x8664)
    yield "pe-cut-in-table", full[:0x80 + 24 + 224 + 90]
    yield "pe-cut-in-file-header", full[:0x80 + 10]
    yield "pe-claims-65535", pe(three, count=0xFFFF, alignment=1)
    yield "pe-optional-ffff", pe(three)[:0x80 + 20] + b"\xff\xff" + full[0x80 + 22:]
    yield "pe-same-names", pe([(b".same", b"a"), (b".same", b"b"), (b".longname", b"c")])
    debug = pe([(b".text", b"code"), (b".debug_info", b"info"), (b".debug_abbrev", b"abbrev")],
               string_table=True)
    yield "pe-long-names", debug
    yield "pe-long-names-cut", debug[:-5]


def main():
    CORPUS.mkdir(parents=True, exist_ok=True)
    for old in CORPUS.glob("*"):
        old.unlink()
    for name, data in seeds():
        (CORPUS / name).write_bytes(data)


if __name__ == "__main__":
    main()
