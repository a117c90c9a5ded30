#!/usr/bin/env python3
"""Packs a zip again so that it is the same bytes whoever built it: its
files in the order of their names, each with the time SOURCE_DATE_EPOCH in
UTC, the mode 0755 for a program (.exe) and 0644 for anything else, and
nothing of the builder (owner, extra time fields).

    sorted_zip.py PACKAGE.zip
"""
import os
import sys
import time
import zipfile


def main():
    path = sys.argv[1]
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "0"))
    stamp = time.gmtime(max(epoch, 315532800))[:6]  # a zip's times begin in 1980
    with zipfile.ZipFile(path) as old:
        files = [(info.filename, old.read(info)) for info in old.infolist() if not info.is_dir()]
    with zipfile.ZipFile(path + ".new", "w") as new:
        for name, data in sorted(files):
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.create_system = 3
            info.external_attr = (0o100755 if name.endswith(".exe") else 0o100644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            new.writestr(info, data, compresslevel=9)
    os.replace(path + ".new", path)


if __name__ == "__main__":
    main()
