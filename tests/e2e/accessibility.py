"""What the e2e tests share to read a shell the way assistive technology does (AT-SPI, Debian's python3-gi)."""

from __future__ import annotations

import subprocess
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

import harness  # noqa: E402


def accessible_application(pid: int):
    """The accessible application of the process, or None while it has not joined the accessibility bus."""
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is not None and application.get_process_id() == pid:
            return application
    return None


def require_accessibility_bus() -> None:
    """Joins the accessibility bus, starting it when there is none. libatspi ends the process outright when it
    cannot reach a bus that the display names (a launcher gone stale): that is tried in a child first, so that the
    test fails with a message and leaves nothing running."""
    probe = subprocess.run([sys.executable, "-c", "import gi; gi.require_version('Atspi', '2.0'); "
                            "from gi.repository import Atspi; Atspi.get_desktop(0)"],
                           capture_output=True, text=True, timeout=harness.START_TIMEOUT, check=False)
    if probe.returncode != 0:
        raise AssertionError(f"the accessibility bus cannot be reached (status {probe.returncode}):\n"
                             f"{probe.stderr.strip()}")
    # Asking for the desktop starts the accessibility bus, which the shell and its web process then join.
    Atspi.get_desktop(0)
