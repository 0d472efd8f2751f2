"""What the e2e tests share to read a shell the way assistive technology does (AT-SPI, Debian's python3-gi)."""

from __future__ import annotations

import subprocess
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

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


def same(a, b) -> bool:
    """Whether two accessibles are the same object (the client makes a new proxy for each answer)."""
    try:
        return a is not None and b is not None and a.get_process_id() == b.get_process_id() and a.path == b.path
    except GLib.Error:
        return False


def ancestors(node, limit: int = 64) -> list:
    """node, its parent, its parent's parent, ..., up to the desktop."""
    found = []
    while node is not None and len(found) < limit:
        found.append(node)
        try:
            node = node.get_parent()
        except GLib.Error:
            break
    return found


def inside(node, ancestor) -> bool:
    """Whether node is ancestor or lies below it."""
    return any(same(step, ancestor) for step in ancestors(node))


class FocusWatcher:
    """The objects that take the focus, as a screen reader hears it: every object:state-changed:focused event that
    says an object has the focus now. Start it before the shell, and pass `pump` to harness.wait_until as the
    observer: the events arrive through this process's main loop."""

    def __init__(self) -> None:
        self.focused: list = []
        self._listener = Atspi.EventListener.new(self._on_event)
        self._listener.register("object:state-changed:focused")

    def _on_event(self, event) -> None:
        if event.detail1 == 1 and event.source is not None:
            self.focused.append(event.source)

    def pump(self) -> None:
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass

    def last(self):
        self.pump()
        return self.focused[-1] if self.focused else None

    def wait_for(self, predicate, what: str, timeout: float = harness.REPORT_TIMEOUT):
        """The newest focused object once predicate holds for it; fails when that does not come in time."""

        def arrived():
            focused = self.last()
            return focused if focused is not None and predicate(focused) else None

        focused = harness.wait_until(arrived, timeout, self.pump)
        if focused is None:
            last = self.last()
            try:
                described = [f"{step.get_role_name()} {step.get_name()!r}" for step in ancestors(last)] if last else None
            except GLib.Error as error:  # an object of a document that is gone
                described = f"an object that no longer answers ({error.message})"
            raise AssertionError(f"the focus never went to {what}; it is on {described}")
        return focused

    def close(self) -> None:
        self._listener.deregister("object:state-changed:focused")


def of_role(node, role: Atspi.Role) -> list:
    """Every accessible of that role below node, depth first; parts that go away while we look are passed over."""
    found = []
    try:
        count = node.get_child_count()
    except GLib.Error:
        return found
    for index in range(count):
        try:
            child = node.get_child_at_index(index)
            child_role = child.get_role() if child is not None else None
        except GLib.Error:
            continue
        if child_role is None:
            continue
        if child_role == role:
            found.append(child)
        found.extend(of_role(child, role))
    return found
