#!/usr/bin/env python3
"""Writes cmake/HotText.ld: the code that runs in the program's usual runs,
put together at the start of its text.

The kernel maps a program's code in 64 KiB stretches around each page it
runs, so a run that touches one function in each stretch has all of its
code in memory, and pays for mapping it. The code one run needs is some
200 KiB of a 1.2 MB executable (the C library's start and malloc, the
conversion, the file calls); laid out together, it fills a few stretches.

This builds a Release program with a link map, runs it in each mode under
callgrind (which notes every instruction run), and lists every section
that holds one: the program's own functions by name (each is a section of
its own), the C and C++ libraries' code by archive member. A section that
a later change renames is only left where the link puts it: the list is
a layout, never a condition of a working program.

    cmake/hot-text.py            rewrite cmake/HotText.ld
"""

import bisect
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUTPUT = os.path.join(ROOT, "cmake", "HotText.ld")


VDSO_SETUP = ["dl-object.o", "dl-lookup.o", "dl-setup_hash.o", "dl-misc.o", "strcmp.o", "strcmp-*.o"]


def run(command, cwd=None, stdin=None):
    subprocess.run(command, cwd=cwd, check=True, stdin=stdin, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def sections_of(map_path):
    """Every input section of code in the link map: (start, size, file, name)."""
    sections = []
    lines = open(map_path).read().split("\n")
    pending = None
    for line in lines:
        whole = re.match(r"^ (\S+)\s+(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s+(\S.*)$", line)
        if whole:
            name, start, size, path = whole.groups()
        elif pending:
            rest = re.match(r"^\s+(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s+(\S.*)$", line)
            name = pending
            pending = None
            if not rest:
                continue
            start, size, path = rest.groups()
        else:
            alone = re.match(r"^ (\.text\S*)$", line)
            pending = alone.group(1) if alone else None
            continue
        if (name.startswith(".text") or name == "__libc_freeres_fn") and int(size, 16) > 0:
            sections.append((int(start, 16), int(size, 16), path, name))
    sections.sort()
    return sections


def executed(callgrind_out):
    """The addresses of the instructions a run executed, and those of main."""
    addresses, in_main = [], []
    current = ""
    for line in open(callgrind_out):
        if line.startswith("fn="):
            current = line.strip()
        elif line.startswith("0x"):
            address = int(line.split()[0], 16)
            addresses.append(address)
            if re.search(r"[ =]main$", current):
                in_main.append(address)
    return addresses, min(in_main)


def main():
    with tempfile.TemporaryDirectory() as work:
        build = os.path.join(work, "build")
        link_map = os.path.join(work, "gleantxt.map")
        # Laid out as the link would without the list, so that every name
        # is the one a build gives.
        run(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DGLEANTXT_TESTS=OFF",
             "-DGLEANTXT_HOT_TEXT=OFF", "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-Map," + link_map])
        run(["cmake", "--build", build, "--target", "gleantxt", "-j8"])
        program = os.path.join(build, "gleantxt")
        sources = os.path.join(work, "sources")
        os.mkdir(sources)
        run(["g++", "-O2", "-std=c++20", os.path.join(ROOT, "bench", "MakeSources.cpp"), "-o",
             os.path.join(work, "make_sources")])
        make = os.path.join(work, "make_sources")
        run([make, "S20K.OPL", "20480"], cwd=sources)
        run([make, "S1M.OPL", "1048576"], cwd=sources)
        run([make, "--line", "400", "L400.OPL", "1048576"], cwd=sources)
        run([make, "--programs", "tree", "2", "10", "20480"], cwd=sources)
        # The usual runs: a small file into a new text and over an old one,
        # a large one, each form of the output, a pipe either side, a whole
        # tree, the help screen and a missing source.
        # (The source piped in, the text piped out, where a file is named.)
        runs = [
            (["S20K.OPL", "NEW.TXT"], None),
            (["S20K.OPL", "NEW.TXT"], None),
            (["S1M.OPL", "OUT.TXT"], None),
            (["/B32767", "L400.OPL", "OUT.TXT"], None),
            (["--utf8", "S1M.OPL", "OUT.TXT"], None),
            (["S1M.OPL", "CONS:"], None),
            (["--", "/dev/stdin", "PIPED.TXT"], "S1M.OPL"),
            (["-t", "texts", "tree"], None),
            (["/H"], None),
            (["GONE.OPL", "OUT.TXT"], None),
        ]
        addresses = []
        entries = []
        for number, (arguments, feed) in enumerate(runs):
            out = os.path.join(work, "callgrind.%d" % number)
            fed = open(os.path.join(sources, feed), "rb").read() if feed else b""
            subprocess.run(["valgrind", "--tool=callgrind", "--dump-instr=yes", "--compress-pos=no",
                            "--compress-strings=no", "--callgrind-out-file=" + out, program] + arguments,
                           cwd=sources, input=fed, capture_output=True)
            found, entry = executed(out)
            addresses.append(found)
            entries.append(entry)
        main_address = int(subprocess.run(["nm", program], check=True, capture_output=True, text=True)
                           .stdout.split(" T main\n")[0].split("\n")[-1], 16)
        sections = sections_of(link_map)

    starts = [section[0] for section in sections]
    runs_of = {}
    for found, entry in zip(addresses, entries):
        # A position-independent program runs where valgrind loads it.
        shift = entry - main_address
        hit = set()
        for address in found:
            index = bisect.bisect_right(starts, address - shift) - 1
            if index >= 0 and sections[index][0] <= address - shift < sections[index][0] + sections[index][1]:
                hit.add(index)
        for index in hit:
            runs_of[index] = runs_of.get(index, 0) + 1
    # What every run needs first, then what fewer runs do: a conversion
    # touches the start of the list, not all of it.
    hit = sorted(runs_of, key=lambda index: (-runs_of[index], index))

    functions, members = [], []
    # What the C library runs in every run that valgrind, which gives it no
    # vDSO to set up, never shows: the vDSO's entry in the link map and the
    # look-up of its symbols.
    for member in VDSO_SETUP:
        functions.append("    *libc.a:%s(.text .text.*)" % member)
    for index in hit:
        _, _, path, name = sections[index]
        archived = re.search(r"([^/]+\.a)\(([^)]+)\)$", path)
        ours = "gleantxt" in (archived.group(1) if archived else path)
        if ours and name.startswith(".text."):
            # One of the program's functions, whatever object holds it.
            entry = "    *(%s)" % name
        elif archived and re.match(r"[a-z_0-9]+-(sse|ssse|avx|evex)", archived.group(2)):
            # A string function of the C library in the form this processor
            # (valgrind's, here) was given: every form of it goes together,
            # whichever the processor of a run gets.
            entry = "    *%s:%s-*.o(.text .text.*)" % (archived.group(1), archived.group(2).split("-")[0])
        elif archived:
            entry = "    *%s:%s(.text .text.*)" % archived.groups()
        else:
            entry = "    *%s(%s)" % (os.path.basename(path), name)
        if entry not in functions and entry not in members:
            functions.append(entry)
    # Then the rest of each of the program's files that ran: a function
    # added or renamed since the list was written lands beside the code it
    # is called with.
    for index in hit:
        archived = re.search(r"([^/]+\.a)\(([^)]+)\)$", sections[index][2])
        if archived and "gleantxt" in archived.group(1):
            entry = "    *%s:%s(.text .text.*)" % archived.groups()
            if entry not in functions:
                functions.append(entry)
    size = sum(sections[index][1] for index in hit)
    with open(OUTPUT, "w") as out:
        out.write("/* The code of the program's usual runs, together at the start of its text:\n"
                  "   written by cmake/hot-text.py (%d KiB), read by the link. */\n" % (size // 1024))
        out.write("SECTIONS\n{\n  .text.hot :\n  {\n")
        out.write("\n".join(functions) + "\n")
        out.write("  }\n}\nINSERT BEFORE .text;\n")
    print("%s: %d sections, %d KiB" % (OUTPUT, len(functions), size // 1024))


if __name__ == "__main__":
    sys.exit(main())
