#!/usr/bin/env python3
"""Builds the bundled guide: examples/src/*.src -> NAME.TXT and NAME.QVF.

Source notation:
  #name              on a line of its own: the next line is the destination called "name"
                     (the line itself is not part of the text)
  {word|name}        the word is a link to destination "name"
  {word|@}           the word is a file link (its destination is its own line): a
                     document (KEYS.QVF), a picture (MAP.PCX) or a program (HELLO.BAT)

The text files get CR LF line ends; lines must hold at most 79 characters and no TAB.
A link word of a line link must appear, without regard to case, in its destination line,
so that the reader lands on the heading the word names.

Run it from anywhere: python3 examples/make_guide.py
"""

import pathlib
import re
import sys

HERE = pathlib.Path(__file__).resolve().parent
LINK = re.compile(r"\{([^{}|]+)\|([^{}|]+)\}")


def build(source: pathlib.Path, name: str) -> None:
    lines = []  # the text lines, without markup
    pending = []  # (line number, first column, last column, destination name, word)
    anchors = {}
    waiting = []
    for number, raw in enumerate(source.read_text(encoding="ascii").splitlines(), 1):
        if raw.startswith("#") and re.fullmatch(r"#[a-z0-9-]+", raw):
            waiting.append(raw[1:])
            continue
        text = ""
        position = 0
        for match in LINK.finditer(raw):
            text += raw[position : match.start()]
            first = len(text) + 1
            word = match.group(1)
            text += word
            pending.append((len(lines) + 1, first, len(text), match.group(2), word))
            position = match.end()
        text += raw[position:]
        if "{" in text or "}" in text:
            sys.exit(f"{source}:{number}: unbalanced link markup")
        if len(text) > 79 or "\t" in text:
            sys.exit(f"{source}:{number}: longer than 79 characters or holds a TAB")
        lines.append(text)
        for anchor in waiting:
            if anchor in anchors:
                sys.exit(f"{source}:{number}: destination {anchor} given twice")
            anchors[anchor] = len(lines)
        waiting = []
    links = []
    for line, first, last, destination, word in pending:
        if destination == "@":
            target = line - 1
        elif destination in anchors:
            target = anchors[destination] - 1
            if word.upper() not in lines[target].upper():
                sys.exit(f"{source}: link word {word!r} is not in its destination line "
                         f"{lines[target]!r}")
        else:
            sys.exit(f"{source}: unknown destination {destination}")
        links.append((line, first, last, target))
    text_name = name + ".TXT"
    (HERE / text_name).write_bytes("".join(l + "\r\n" for l in lines).encode("ascii"))
    control = [text_name, str(len(lines)), str(len(links))]
    for link in links:
        control += [str(value) for value in link]
    (HERE / (name + ".QVF")).write_bytes("".join(l + "\r\n" for l in control).encode("ascii"))
    print(f"{name}: {len(lines)} lines, {len(links)} links")


for src in sorted((HERE / "src").glob("*.src")):
    build(src, src.stem.upper())
