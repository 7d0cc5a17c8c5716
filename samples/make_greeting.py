#!/usr/bin/env python3
"""Writes greeting.opl, a program file laid out as the Psion Program editor
saves one, and greeting.txt, the text gleantxt makes of it."""

import pathlib
import struct

TEXT = """REM greeting: a small program to try gleantxt on
PROC main:
\tLOCAL name$(20), n%
\tPRINT "What is your name?",
\tINPUT name$
\tgreet:(name$)
\tn% = count%:(3)
\tPRINT "Counted to";n%
\tGET
ENDP

PROC greet:(who$)
\tPRINT "Hello, ";who$;"!"
\tPRINT "Today is day";DAY;"of the month."
ENDP

PROC count%:(n%)
\tLOCAL i%
\tWHILE i% < n%
\t\ti% = i% + 1
\t\tPRINT i%
\tENDWH
\tRETURN i%
ENDP
"""

here = pathlib.Path(__file__).resolve().parent
lines = TEXT.split("\n")  # the final "" is the editor's closing empty paragraph
text = b"".join(line.encode("ascii") + b"\x06" for line in lines)

identifiers = bytes.fromhex("370000106d00001085000010f4630855")
second_block = bytes.fromhex("5c00001063000010000000006400001000")[:16]
length = struct.pack("<H", (len(text) << 2) | 0x01)
# After the 0x01 that ends the text the editor keeps layout records and a
# stream directory; these stand in for them, 0x06 bytes included.
trailer = bytes.fromhex("0000000000010000000000000100000002060100") + b"\x00" * 12
header_end = 38 + len(text) + 1
directory_offset = struct.pack("<I", header_end + len(trailer))
trailer += bytes.fromhex("850000102a7465787465642e617070068500001014000000")

data = identifiers + directory_offset + second_block + length + text + b"\x01" + trailer
(here / "greeting.opl").write_bytes(data)
(here / "greeting.txt").write_bytes(b"".join(line.encode("ascii") + b"\r\n" for line in lines))
