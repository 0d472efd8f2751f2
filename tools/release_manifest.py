#!/usr/bin/env python3
"""Writes the release manifests of one release into the update endpoint's folder of one target (scripts/release).

    release_manifest.py --updates DIR --version V --platform KEY --url URL --signature FILE --date EPOCH

DIR holds one file per shell version the endpoint answers for, named by that version, and "latest" for any
other. Every one of them is made to offer V: the versions published before get an update, and V itself is
told of none newer (the updater offers only a greater version). The manifest is in the static form, its
platform key naming the installer kind (linux-x86_64-app): a shell installed from the Debian package asks
for linux-x86_64-deb and then linux-x86_64, finds neither, and is never offered an archive; apt updates it.
A manifest of V already in DIR keeps its other platforms (a release built on several machines).
"""

from __future__ import annotations

import argparse
import base64
import datetime
import json
import os
import re
import sys
import tempfile
from pathlib import Path

VERSION = re.compile(r"^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)$")


def order(version: str) -> tuple[int, ...]:
    return tuple(int(part) for part in version.split("."))


def write_atomically(path: Path, text: str) -> None:
    handle, temporary = tempfile.mkstemp(dir=path.parent, prefix=f".{path.name}.")
    with os.fdopen(handle, "w", encoding="utf-8") as file:
        file.write(text)
    os.chmod(temporary, 0o644)
    os.replace(temporary, path)


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--updates", type=Path, required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--platform", required=True)
    parser.add_argument("--url", required=True)
    parser.add_argument("--signature", type=Path, required=True)
    parser.add_argument("--date", type=int, required=True)
    args = parser.parse_args()
    if not VERSION.match(args.version):
        print(f"release_manifest: {args.version!r} is not major.minor.patch", file=sys.stderr)
        return 2

    args.updates.mkdir(parents=True, exist_ok=True)
    published = sorted((p.name for p in args.updates.iterdir() if VERSION.match(p.name)), key=order)
    newer = [v for v in published if order(v) > order(args.version)]
    if newer:
        print(f"release_manifest: {newer[-1]} is published already; {args.version} would take users back",
              file=sys.stderr)
        return 2

    platforms = {}
    own = args.updates / args.version
    if own.exists():
        earlier = json.loads(own.read_text(encoding="utf-8"))
        if earlier.get("version") == args.version:
            platforms = dict(earlier.get("platforms", {}))
    platforms[args.platform] = {
        "url": args.url,
        # The updater takes the signature file's text in base64, as the bundler hands it over.
        "signature": base64.b64encode(args.signature.read_bytes()).decode("ascii"),
    }
    date = datetime.datetime.fromtimestamp(args.date, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
    manifest = {"version": args.version, "pub_date": date, "platforms": dict(sorted(platforms.items()))}
    text = json.dumps(manifest, indent=2) + "\n"
    for name in sorted(set(published) | {args.version, "latest"}):
        write_atomically(args.updates / name, text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
