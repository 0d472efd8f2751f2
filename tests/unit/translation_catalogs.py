#!/usr/bin/env python3
"""The shell's catalogs: each language's is valid for msgfmt, translates every text and nothing fuzzy, keeps the
placeholders of each text, and holds exactly the texts of the template; the template holds exactly the texts
that po/extract finds in today's sources, so a text marked and not refreshed, or a mark taken away, fails.

    translation_catalogs.py --po DIR
"""

from __future__ import annotations

import argparse
import re
import subprocess
import sys
import tempfile
import unittest
from dataclasses import dataclass, field
from pathlib import Path

ARGS: argparse.Namespace
PLACEHOLDER = re.compile(r"\{([a-z_]+)\}")
ESCAPES = {"n": "\n", "t": "\t", '"': '"', "\\": "\\"}


@dataclass
class Entry:
    msgid: str = ""
    plural: str | None = None
    translations: list[str] = field(default_factory=list)
    fuzzy: bool = False

    def key(self) -> tuple[str, str | None]:
        return (self.msgid, self.plural)


def unquote(text: str) -> str:
    assert text.startswith('"') and text.endswith('"'), text
    return re.sub(r"\\(.)", lambda m: ESCAPES.get(m.group(1), m.group(0)), text[1:-1])


def entries(path: Path) -> list[Entry]:
    """The entries of a catalog or template, header and obsolete ones left out."""
    flat = subprocess.run(["msgcat", "--no-wrap", "--no-location", str(path)], capture_output=True, text=True,
                          check=True).stdout
    found: list[Entry] = []
    entry = Entry()
    for line in flat.splitlines() + [""]:
        if not line.strip():
            if entry.msgid:
                found.append(entry)
            entry = Entry()
        elif line.startswith("#,"):
            entry.fuzzy = "fuzzy" in line
        elif line.startswith("msgid_plural "):
            entry.plural = unquote(line.split(" ", 1)[1])
        elif line.startswith("msgid "):
            entry.msgid = unquote(line.split(" ", 1)[1])
        elif line.startswith("msgstr"):
            entry.translations.append(unquote(line.split(" ", 1)[1]))
    return found


def languages() -> list[str]:
    lines = (ARGS.po / "LINGUAS").read_text().splitlines()
    return [line.split("#")[0].strip() for line in lines if line.split("#")[0].strip()]


def keys(found: list[Entry]) -> set[tuple[str, str | None]]:
    return {entry.key() for entry in found}


class Catalogs(unittest.TestCase):
    def test_the_template_holds_the_texts_of_the_sources(self):
        with tempfile.TemporaryDirectory(prefix="larkmoor-pot-") as scratch:
            fresh = Path(scratch) / "fresh.pot"
            subprocess.run([str(ARGS.po / "extract"), str(fresh)], check=True, capture_output=True)
            extracted = keys(entries(fresh))
        committed = keys(entries(ARGS.po / "larkmoor.pot"))
        self.assertTrue(extracted, "po/extract found no texts")
        self.assertEqual(set(), extracted - committed, "marked in the sources, missing from po/larkmoor.pot: "
                         "run po/refresh")
        self.assertEqual(set(), committed - extracted, "in po/larkmoor.pot, no longer marked in the sources: "
                         "run po/refresh")

    def test_each_catalog_is_valid_and_translates_every_text_of_the_template(self):
        template = keys(entries(ARGS.po / "larkmoor.pot"))
        self.assertTrue(languages(), "po/LINGUAS names no language")
        for language in languages():
            with self.subTest(language=language):
                catalog = ARGS.po / f"{language}.po"
                checked = subprocess.run(["msgfmt", "--check", "--statistics", "--output-file=/dev/null",
                                          str(catalog)], capture_output=True, text=True, check=False)
                self.assertEqual(0, checked.returncode, checked.stderr)
                found = entries(catalog)
                self.assertEqual(set(), template - keys(found), "in the template, not in the catalog")
                self.assertEqual(set(), keys(found) - template, "in the catalog, not in the template")
                self.assertEqual([], [e.msgid for e in found if e.fuzzy], "fuzzy")
                self.assertEqual([], [e.msgid for e in found if not all(e.translations)], "untranslated")

    def test_translations_keep_the_placeholders_of_their_text(self):
        for language in languages():
            for entry in entries(ARGS.po / f"{language}.po"):
                wanted = set(PLACEHOLDER.findall(entry.msgid + (entry.plural or "")))
                for translation in entry.translations:
                    with self.subTest(language=language, msgid=entry.msgid):
                        used = set(PLACEHOLDER.findall(translation))
                        # A plural form may say the number in words ("un archivo") instead of {count}.
                        allowed_missing = {"count"} if entry.plural is not None else set()
                        self.assertEqual(set(), used - wanted, "placeholders the text does not have")
                        self.assertEqual(set(), wanted - used - allowed_missing, "placeholders left out")


def main() -> None:
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--po", type=Path, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
