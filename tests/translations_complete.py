#!/usr/bin/env python3
"""Runs lupdate over the sources into a copy of each translation file and fails when an entry
is unfinished (a text without its translation, a new text the file lacks) or when a
translation drops or adds a "%n" of its source."""
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path


def main():
    lupdate, sources = sys.argv[1], sys.argv[2]
    separator = sys.argv.index("--")
    ts_files = sys.argv[3:separator]
    options = sys.argv[separator + 1:]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for ts in ts_files:
            copy = Path(folder) / Path(ts).name
            shutil.copyfile(ts, copy)
            subprocess.run([lupdate, "-silent", sources, *options, "-ts", str(copy)], check=True)
            for context in ET.parse(copy).getroot().iter("context"):
                name = context.findtext("name")
                for message in context.iter("message"):
                    source = message.findtext("source") or ""
                    translation = message.find("translation")
                    kind = translation.get("type", "")
                    if kind == "unfinished":
                        failures.append(f"{Path(ts).name}: [{name}] no translation for: {source!r}")
                    elif kind not in ("vanished", "obsolete"):
                        wanted = sorted(re.findall(r"%\d", source))
                        if sorted(re.findall(r"%\d", translation.text or "")) != wanted:
                            failures.append(f"{Path(ts).name}: [{name}] the translation of {source!r} "
                                            f"does not hold {' '.join(wanted) or 'no %n'}")
    for f in failures:
        print(f)
    if failures:
        print(f"{len(failures)} entries to finish: add them to the file (cmake --build build "
              "--target update_translations) and translate them")
        return 1
    print("every text has its translation")
    return 0


if __name__ == "__main__":
    sys.exit(main())
