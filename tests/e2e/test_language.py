#!/usr/bin/env python3
"""The shell's own words in the user's language: under LANG=es_ES.UTF-8 its question about several downloads and
its download notices are Spanish, while the tray menu keeps its fixed labels ("Abrir Larkmoor", "PELTO",
"Cerrar"); spell checking without a Spanish dictionary uses the English one and says so on standard error.

The Spanish locale is made for the test with localedef into a folder of its own (LOCPATH), so the machine
needs no locale generated, only Debian's locale sources (package locales). The engine's sandboxed web
processes do not see that folder and run in the C locale (GTK warns so on standard error); the shell's texts
are the UI process's."""

from __future__ import annotations

import contextlib
import re
import shutil
import subprocess
import tempfile
from pathlib import Path

import harness
import sni_watcher
from test_notifications import CONTROL_APP_NAME, notification_service  # noqa: E402
from test_tray import ENTRIES, TrayItem, session_bus  # noqa: E402

LOCALE = "es_ES.UTF-8"
SPANISH_DICTIONARY = Path("/usr/share/hunspell/es_ES.dic")
# The question about several downloads: its title, and the key of its "Permitir" button (its mnemonic).
QUESTION_TITLE, ALLOW = "Descargas", "alt+p"
TITLES = {"Descarga completada", "Falló la descarga", "Descarga cancelada", "Descargas completadas",
          "Algunas descargas fallaron", "Fallaron las descargas", "Descargas canceladas"}
SAVED = re.compile(r"^(?:.+ se guardó en|Se guardaron \d+ archivos en) Downloads\.$")
SPELLING_LINE = "no spelling dictionary for es_ES is installed: spelling is checked in en_US"


def make_locale(folder: Path) -> None:
    """es_ES.UTF-8 compiled from Debian's locale sources into folder, for LOCPATH."""
    if shutil.which("localedef") is None or not Path("/usr/share/i18n/locales/es_ES").is_file():
        raise AssertionError("no localedef or no es_ES locale source: scripts/setup installs locales")
    # localedef warns about details of the sources and exits 1 while it still writes the locale.
    made = subprocess.run(["localedef", "-i", "es_ES", "-f", "UTF-8", str(folder / LOCALE)],
                          capture_output=True, text=True, timeout=120, check=False)
    if not (folder / LOCALE / "LC_MESSAGES").is_dir():
        raise AssertionError(f"localedef made no {LOCALE}:\n{made.stdout}{made.stderr}")


class LanguageTests(harness.ShellTestCase):
    @classmethod
    def setUpClass(cls):
        cls.locales = tempfile.TemporaryDirectory(prefix="larkmoor-locales-")
        make_locale(Path(cls.locales.name))

    @classmethod
    def tearDownClass(cls):
        cls.locales.cleanup()

    def spanish(self) -> dict[str, str]:
        return {"LOCPATH": self.locales.name, "LANG": LOCALE, "LC_ALL": "", "LC_MESSAGES": "", "LANGUAGE": ""}

    def test_prompts_and_notices_are_spanish_and_the_tray_keeps_its_labels(self):
        # The watcher outlives the session's cleanup, so the shell never sees its tray's host vanish while it runs.
        with contextlib.ExitStack() as extras, self.session() as session, notification_service(session) as service:
            watcher = extras.enter_context(sni_watcher.running(session.directory, session.bus_address))
            session.start_stand_in(scenario="downloads")
            shell = session.start_shell(env=self.spanish())
            shell.wait_window()

            registrations = harness.wait_until(watcher.registrations, harness.START_TIMEOUT, shell.observe)
            self.assertTrue(registrations, "the shell registered no tray item")
            item = TrayItem(session_bus(session), registrations[0])
            self.assertEqual(ENTRIES, [entry.label for entry in item.menu()])

            session.wait_for_report(lambda r: r.get("kind") == "downloads", "the downloads page's report")

            def question():
                out = harness.run_tool("xdotool", "search", "--all", "--onlyvisible", "--pid", str(shell.pid),
                                       "--name", f"^{QUESTION_TITLE}$")
                return out.stdout.split()

            windows = harness.wait_until(question, harness.REPORT_TIMEOUT, shell.observe)
            self.assertTrue(windows, f"no question titled {QUESTION_TITLE!r}; stderr:\n{shell.stderr()}")
            harness.run_tool("xdotool", "windowactivate", "--sync", windows[0])
            harness.run_tool("xdotool", "key", "--clearmodifiers", ALLOW)

            def shell_calls():
                return [call for call in service.calls() if call["app_name"] != CONTROL_APP_NAME]

            def told_saved():
                if not shell.running():
                    raise AssertionError(f"the shell exited:\n{shell.stderr()}")
                return any(SAVED.match(line) for call in shell_calls() for line in call["body"].split("\n"))

            self.assertTrue(harness.wait_until(told_saved, harness.REPORT_TIMEOUT),
                            f"no Spanish notice of a saved file: {shell_calls()}")
            self.assertTrue(shell_calls())
            self.assertLessEqual({call["summary"] for call in shell_calls()}, TITLES, shell_calls())
            # The tray's labels are the same after the shell's texts were looked up.
            self.assertEqual(ENTRIES, [entry.label for entry in item.menu()])

    def test_without_a_dictionary_of_the_users_language_spelling_says_which_it_uses(self):
        if SPANISH_DICTIONARY.exists():
            self.skipTest(f"{SPANISH_DICTIONARY} is installed, so Spanish is checked in Spanish")
        with self.session() as session:
            # The notes page's field takes the focus as it loads: spell checking is set up then.
            session.start_stand_in(scenario="notes")
            shell = session.start_shell(env=self.spanish())
            shell.wait_window()
            said = harness.wait_until(lambda: SPELLING_LINE in shell.stderr(), harness.REPORT_TIMEOUT, shell.observe)
            self.assertTrue(said, f"no line on the spelling language; stderr:\n{shell.stderr()}")


if __name__ == "__main__":
    harness.main()
