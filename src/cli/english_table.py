#!/usr/bin/env python3
"""Writes quorvel-cli's English: the entries of the contexts it shows ("cli" and the core's
"core") of the client's translation file, as a C++ table (quorvel-cli links no Qt)."""
import sys
import xml.etree.ElementTree as ET

CONTEXTS = ("cli", "core")


def literal(text):
    # UTF-8 bytes as octal escapes where they are not plain ASCII: no trigraph, no
    # question of how a compiler reads the source's characters.
    out = []
    for byte in text.encode("utf-8"):
        ch = chr(byte)
        if ch in '\\"':
            out.append("\\" + ch)
        elif 0x20 <= byte < 0x7F and ch != "?":
            out.append(ch)
        else:
            out.append("\\%03o" % byte)
    return '"' + "".join(out) + '"'


def main(ts_file, output):
    rows = []
    for context in ET.parse(ts_file).getroot().iter("context"):
        name = context.findtext("name")
        if name not in CONTEXTS:
            continue
        for message in context.iter("message"):
            source = message.findtext("source") or ""
            translation = message.find("translation")
            english = translation.text if translation is not None and translation.text else ""
            if translation is not None and translation.get("type") in ("unfinished", "obsolete", "vanished"):
                english = ""
            if english:
                rows.append("    {%s, %s, %s}," % (literal(name), literal(source), literal(english)))
    text = "// Generated from %s: do not edit.\n" % ts_file.split("/")[-1] + "\n".join(rows) + "\n"
    with open(output, "w", encoding="utf-8") as out:
        out.write(text)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
