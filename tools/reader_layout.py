#!/usr/bin/env python3
"""Writes cmake/reader_layout.ld: the code sections that a reader runs, put together at the
front of the program's code.

    tools/reader_layout.py build/quorvane.map CALLGRIND_OUT... > cmake/reader_layout.ld

The link map is the one the build writes (build/quorvane.map); the callgrind outputs are those
of tools/reader_profile.sh (or any `valgrind --tool=callgrind build/quorvane ...`). Every input
section of .text that holds a function callgrind saw run in the program is listed; a section
that later disappears from the build is a name the linker does not find, which costs nothing.
"""

import bisect
import re
import sys

# Always with the reader's code: the C run-time's start-up, and the instruction-set kernels of
# the line counting and the search, whose other versions ran on the profiling machine.
ALWAYS = [
    "*crt1.o(.text)",
    "*crti.o(.text)",
    "*crtbeginS.o(.text)",
    "*count_avx512.cpp.o(.text .text.*)",
    "*count_avx2.cpp.o(.text .text.*)",
    "*rare_avx512.cpp.o(.text .text.*)",
    "*rare_avx2.cpp.o(.text .text.*)",
]


def text_sections(map_path):
    """(address, size, section name, input file) of each input section of the code (.text, and
    .text.reader of a build that has a layout already)."""
    sections = []
    lines = open(map_path, errors="replace").read().split("\n")
    in_text = False
    pending = None
    for line in lines:
        if re.match(r"^\.text(\.reader)?\s", line):
            in_text = True
            continue
        if in_text and re.match(r"^\.\S", line):
            in_text = False
        if not in_text:
            continue
        one_line = re.match(r"^ (\.text\S*)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
        if one_line:
            name, address, size, source = one_line.groups()
            sections.append((int(address, 16), int(size, 16), name, source))
            pending = None
            continue
        name_only = re.match(r"^ (\.text\S*)\s*$", line)
        if name_only:
            pending = name_only.group(1)
            continue
        rest = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
        if rest and pending:
            address, size, source = rest.groups()
            sections.append((int(address, 16), int(size, 16), pending, source))
        pending = None
    return sorted(s for s in sections if s[1] > 0)


def symbols(map_path):
    """Function names (as callgrind writes them, demangled) to addresses, from the map."""
    import subprocess

    binary = map_path[: -len(".map")] if map_path.endswith(".map") else map_path
    out = subprocess.run(
        ["nm", "-C", "--defined-only", binary], capture_output=True, text=True, check=True
    ).stdout
    found = {}
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in "tTwW":
            found.setdefault(parts[2], []).append(int(parts[0], 16))
    return found


def functions_run(callgrind_paths):
    """The names of the functions that ran. Those of the libraries come too (callgrind does not
    always know which object a function is in); only names the program defines are used."""
    names = set()
    for path in callgrind_paths:
        functions = {}
        for line in open(path, errors="replace"):
            m = re.match(r"^(fn|cfn)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
            if m:
                kind, number, name = m.groups()
                if name:
                    functions[number] = name
                if kind == "fn":
                    names.add(functions[number])
    return names


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    map_path, outputs = sys.argv[1], sys.argv[2:]
    sections = text_sections(map_path)
    starts = [s[0] for s in sections]
    addresses = symbols(map_path)
    hot = set()
    for name in functions_run(outputs):
        # A function without a symbol is named by its address in its own object, which may
        # be a library: the run-time's start-up among them is in ALWAYS.
        for address in addresses.get(name, []):
            i = bisect.bisect_right(starts, address) - 1
            if i >= 0 and address < sections[i][0] + sections[i][1]:
                hot.add(sections[i])
    entries = set()
    for _, _, name, source in hot:
        if name in (".text", ".text.startup", ".text.unlikely", ".text.hot"):
            # A section name that many files share: only this file's.
            member = re.match(r"^.*/([^/()]+\.a)\(([^()]+)\)$", source)
            entries.add(
                "*%s:%s(%s)" % (member.group(1), member.group(2), name)
                if member
                else "*%s(%s)" % (source.rsplit("/", 1)[-1], name)
            )
        else:
            entries.add("*(%s)" % name)
    size = sum(s[1] for s in hot)
    print("/* The code that a reader runs (start-up, paging, search, a picture), together at the")
    print("   front of the program's code: the kernel maps 64 KB of the file around each page the")
    print("   program runs, so code spread over the whole text would make most of it resident.")
    print("   Written by tools/reader_layout.py: %d sections, %d bytes. */" % (len(hot), size))
    print("SECTIONS")
    print("{")
    print("  .text.reader :")
    print("  {")
    for entry in ALWAYS + sorted(entries - set(ALWAYS)):
        print("    " + entry)
    print("  }")
    print("}")
    print("INSERT BEFORE .text;")


if __name__ == "__main__":
    main()
