#!/usr/bin/env python3
"""A loopback https stand-in of the Larkmoor web product, for local builds and the e2e tests.

Two origins share one certificate: https://localhost (the product, --port) and https://localhost:SECOND
(--second-port), which is a different origin for the browser engine. Each listens on 127.0.0.1 and ::1 only,
because "localhost" may resolve to either and nothing else should reach a test server. A third port, chosen by
the system and bound without listening, refuses every connection: the start page links to a page there.

Pages report what they see (the container descriptor, the command-palette event) with POST /report; the server
adds what the page cannot forge or does not know (Origin header, the reporting page's path, a time) and appends
one JSON line per report to --reports. Prints "stand-in ready" on stdout once every socket listens.

Standard library only, so that it runs with any python3 on a fresh machine.
"""

from __future__ import annotations

import argparse
import secrets
import datetime
import errno
import html
import http.server
import json
import signal
import socket
import select
import ssl
import sys
import threading
from pathlib import Path
from urllib.parse import parse_qs, urlsplit

HERE = Path(__file__).resolve().parent
PAGES = HERE / "pages"
ICON = HERE.parent.parent / "icons" / "larkmoor" / "128x128.png"

SCENARIOS = {
    # After its load report, the start page walks to another origin: does the descriptor follow it there?
    "navigate-second": lambda origins: f"{origins['second']}/second",
    # After its load report, the start page opens a page with a same-origin and a cross-origin iframe.
    "framed": lambda origins: f"{origins['main']}/framed",
    # After its load report, the start page goes to a page that calls every bridge command it is given.
    "acl-probe": lambda origins: f"{origins['main']}/app/acl-probe",
    # After its load report, the start page goes to a page with a focused text field that reports its edits.
    "notes": lambda origins: f"{origins['main']}/app/notes",
    # After its load report, the start page goes to a notes page that guards its text with a beforeunload
    # handler once the user has typed some.
    "unsaved": lambda origins: f"{origins['main']}/app/unsaved",
    # After its load report, the start page goes to a notes page with a box that takes drops; the rest of the
    # page takes none.
    "drop": lambda origins: f"{origins['main']}/app/drop",
    # After its load report, the start page goes to a page of links and buttons that ask for other windows.
    "outside-links": lambda origins: f"{origins['main']}/app/outside-links",
    # After its load report, the start page goes to a page that opens windows of its own: window.open of a
    # same-origin page, of nothing, of a sign-in page of the second origin, and target="_blank" links.
    "windows": lambda origins: f"{origins['main']}/app/windows",
    # After its load report, the start page goes to a page that tries the web notification API.
    "notifications": lambda origins: f"{origins['main']}/app/notifications",
    # After its load report, the start page goes to a page that reads the clipboard on a click: in the page itself,
    # in a same-origin frame, in a cross-origin frame and in a sandboxed frame.
    "clipboard": lambda origins: f"{origins['main']}/app/clipboard",
    # After its load report, the start page goes to a page that prints itself.
    "print": lambda origins: f"{origins['main']}/app/print",
    # After its load report, the start page goes to a page that starts downloads of its own.
    "downloads": lambda origins: f"{origins['main']}/app/downloads",
    # After its load report, the start page goes to a page that starts six downloads at once.
    "download-flood": lambda origins: f"{origins['main']}/app/download-flood",
    # After its load report, the start page goes to a page whose cross-origin frame starts downloads by itself
    # and offers one to click.
    "framed-downloads": lambda origins: f"{origins['main']}/app/framed-downloads",
    # After its load report, the start page goes to a page of the second origin that starts downloads by
    # itself and offers one to click.
    "second-downloads": lambda origins: f"{origins['second']}/second-downloads",
    # After its load report, the start page goes to a page that starts a download that never ends.
    "download-stalled": lambda origins: f"{origins['main']}/app/download-stalled",
    # After its load report, the start page goes to a page that starts a download whose second half waits for
    # the test (see GATED_HALF).
    "download-gated": lambda origins: f"{origins['main']}/app/download-gated",
    # After its load report, the start page goes to a page that reports what it finds in its own local storage
    # and IndexedDB, and then leaves a mark of this visit in both.
    "storage": lambda origins: f"{origins['main']}/app/storage",
    # After its load report, the start page goes to a page that reports its viewport and zoom after each
    # resize, and that keeps Ctrl+plus for itself while its box is ticked.
    "zoom": lambda origins: f"{origins['main']}/app/zoom",
    # After its load report, the start page goes to another page of the product at once: how long the first
    # navigation after start-up takes.
    "navigate-again": lambda origins: f"{origins['main']}/app/next",
    # After its load report, the start page goes to a page that animates and scrolls for a while and reports
    # its frame rate (bench/startup).
    "animation": lambda origins: f"{origins['main']}/app/animation",
    # After its load report, the start page goes to the first page of the browser-keys tests (pages/keys.js),
    # which walks to further ones and to a load that the stand-in holds back until it is told to answer.
    "keys": lambda origins: f"{origins['main']}/app/keys?n=1",
    # After its load report, the start page goes to the second origin by its address, 127.0.0.1, for which the
    # shell trusts no certificate (only "localhost"): a TLS failure.
    "untrusted-second": lambda origins: origins["second"].replace("://localhost", "://127.0.0.1", 1) + "/second",
    # After its load report, the start page goes to a page of the product for which a gateway in front of the
    # service answers 502 Bad Gateway.
    "bad-gateway": lambda origins: f"{origins['main']}/app/bad-gateway",
}

# Scenarios in which the stand-in records every HTTP request it answers ({"kind": "http-request"}) and every
# connection that ended in a TLS or connection error ({"kind": "connection-failed"}: a client that refused the
# certificate resets the connection during the handshake), so that a test can tell a page that was never asked for
# from one that was, and a client that never came from one that came and gave up.
RECORD_TRAFFIC = {"untrusted-second"}

STATIC = {
    "/stand-in/stand-in.js": (PAGES / "stand-in.js", "text/javascript; charset=utf-8"),
    "/stand-in/stand-in.css": (PAGES / "stand-in.css", "text/css; charset=utf-8"),
    "/stand-in/keys.js": (PAGES / "keys.js", "text/javascript; charset=utf-8"),
    "/stand-in/icon.png": (ICON, "image/png"),
}


SESSION_COOKIE = "stand_in_session"


def origin_of(port: int) -> str:
    return "https://localhost" if port == 443 else f"https://localhost:{port}"


class Reports:
    """Appends report records to a file, one JSON object per line, whole lines only."""

    def __init__(self, path: str | None) -> None:
        self._path = path
        self._lock = threading.Lock()

    def append(self, record: dict) -> None:
        if self._path is None:
            return
        line = json.dumps(record, ensure_ascii=False, sort_keys=True) + "\n"
        with self._lock, open(self._path, "a", encoding="utf-8") as out:
            out.write(line)
            out.flush()


def page(title: str, page_id: str, content: str, *, next_url: str = "", frame: bool = False) -> bytes:
    """One stand-in page: a shared header and script around page-specific content (already HTML)."""
    header = "" if frame else (
        '<header><img src="/stand-in/icon.png" alt="">'
        '<div><h1>Larkmoor (local stand-in)</h1>'
        f"<p>{html.escape(title)}</p></div></header>"
    )
    body_class = ' class="frame"' if frame else ""
    next_attr = f' data-next="{html.escape(next_url)}"' if next_url else ""
    document = f"""<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{html.escape(title)} · Larkmoor stand-in</title>
<link rel="stylesheet" href="/stand-in/stand-in.css">
</head>
<body data-page="{html.escape(page_id)}"{next_attr}{body_class}>
{header}
<main>
{content}
</main>
<script src="/stand-in/stand-in.js"></script>
</body>
</html>
"""
    return document.encode("utf-8")


LOCATION = """<section>
  <h2>Where this page is</h2>
  <dl>
    <dt>URL</dt><dd id="href"></dd>
    <dt>Path</dt><dd id="path"></dd>
    <dt>Query</dt><dd id="query"></dd>
    <dt>Fragment</dt><dd id="fragment"></dd>
  </dl>
  <span id="panel" class="panel" hidden></span>
</section>"""

DESCRIPTOR = """<section>
  <h2>Container descriptor</h2>
  <pre id="container">not defined</pre>
</section>"""


# Calls every command of /stand-in/acl-commands.json through the bridge, as the remote product could, and
# reports how each ended: the text it was refused with, or that it resolved.
ACL_PROBE_PAGE = b"""<!doctype html>
<meta charset="utf-8">
<title>Larkmoor (local stand-in): bridge probe</title>
<p>Calling every bridge command from the remote product&hellip;</p>
<script>
(async () => {
  const internals = window.__SHELL_INTERNALS__;
  const names = await (await fetch("/stand-in/acl-commands.json")).json();
  const outcomes = {};
  await Promise.all(names.map((name) => internals.invoke(name, {}).then(
    (value) => { outcomes[name] = { resolved: value === undefined ? null : value }; },
    (reason) => { outcomes[name] = { rejected: reason }; })));
  const plugins = internals.plugins;
  await fetch("/report", { method: "POST", headers: { "Content-Type": "text/plain" },
    body: JSON.stringify({ kind: "acl", href: location.href, outcomes, internals: internals !== undefined,
      pathPlugin: plugins && plugins.path ? plugins.path : null }) });
})();
</script>
"""


def app_page(origins: dict, next_url: str) -> bytes:
    second = html.escape(origins["second"])
    dead = html.escape(origins["dead"])
    content = f"""{LOCATION}
{DESCRIPTOR}
<section>
  <h2>Command palette</h2>
  <p id="palette" class="notice">No command-palette request yet (the shell sends one on Super+K).</p>
</section>
<section>
  <h2>Links</h2>
  <ul class="links">
    <li><a id="new-window-link" href="/app/opened-in-new-window" target="_blank">A page that asks for a
      new window</a> (target="_blank")</li>
    <li><a id="second-origin-link" href="{second}/second">The second origin</a> (try it with Ctrl-click)</li>
    <li><a id="dead-port-link" href="{dead}/app/unreachable">A port of this host where nothing answers</a></li>
    <li><a href="/signin">Sign in</a> · <a href="/owner-portal/settings">Owner portal settings</a> ·
      <a href="/framed">Frames</a></li>
  </ul>
</section>"""
    return page("The product's start page", "app", content, next_url=next_url)


NOTES = """<section>
  <h2>Notes</h2>
  <textarea id="notes" rows="4" cols="60" autofocus></textarea>
</section>"""


# Unsaved work, as an editor keeps it: once the notes hold text, leaving the page asks first.
UNSAVED_PAGE_SCRIPT = """
(() => {
  const notes = document.getElementById("notes");
  window.addEventListener("beforeunload", (event) => {
    if (notes.value !== "") {
      event.preventDefault();
      event.returnValue = "";
    }
  });
})();
"""

# A box that takes dropped files and reports what the engine gives the page of them; the rest of the page
# takes no drop, so that the engine would load a file dropped there in the page's place. Each drag that enters
# the page is reported once, with the kinds of data it carries.
DROP_PAGE = """<section>
  <h2>Drop</h2>
  <div id="drop-zone" class="notice">Drop a file here</div>
</section>"""
DROP_PAGE_SCRIPT = """
(() => {
  const tell = (kind, extra) => fetch("/report", { method: "POST", headers: { "Content-Type": "text/plain" },
    body: JSON.stringify({ kind, href: location.href, ...extra }) });
  const zone = document.getElementById("drop-zone");
  let inside = false;
  document.addEventListener("dragenter", (event) => {
    if (!inside) {
      inside = true;
      tell("drag-entered", { types: Array.from(event.dataTransfer.types) });
    }
  });
  document.addEventListener("dragleave", (event) => {
    if (event.relatedTarget === null) {
      inside = false;
    }
  });
  zone.addEventListener("dragover", (event) => event.preventDefault());
  zone.addEventListener("drop", async (event) => {
    event.preventDefault();
    inside = false;
    const files = [];
    for (const file of event.dataTransfer.files) {
      let text = null;
      try {
        text = await file.text();
      } catch (error) {
        text = { error: String(error) };
      }
      files.push({ name: file.name, size: file.size, text });
    }
    const data = {};
    for (const type of event.dataTransfer.types) {
      data[type] = event.dataTransfer.getData(type);
    }
    tell("dropped", { files, data });
  });
  const box = (element) => (({ left, top, width, height }) => [left, top, width, height])(
    element.getBoundingClientRect());
  tell("drop-page", { zone: box(zone), notes: box(document.getElementById("notes")),
    viewport: [window.innerWidth, window.innerHeight] });
})();
"""


# Every way a page asks to show a URL outside itself, each element with an id by which the test finds and
# clicks it. The ordinary links are for clicks with Control or Shift, and one for a plain click; the others
# ask for a new window.
def outside_links_page(origins: dict) -> bytes:
    main, second = origins["main"], origins["second"]
    http_second = "http://" + second.split("://", 1)[1]
    links = [
        ("blank-same-origin", f"{main}/app/elsewhere?from=blank", True),
        ("blank-second-origin", f"{second}/second?from=blank", True),
        ("blank-http", f"{http_second}/second?from=blank", True),
        ("blank-mailto", "mailto:someone@example.com", True),
        ("blank-tel", "tel:+15550100", True),
        ("blank-javascript", "javascript:void(0)", True),
        ("blank-file", "file:///tmp/", True),
        ("blank-ftp", "ftp://localhost/pub/file.txt", True),
        ("blank-made-up", "larkmoor-e2e-made-up:thing", True),
        ("blank-control", f"{second}/second?from=control", True),
        ("blank-ctrl", f"{second}/second?from=blank-ctrl", True),
        ("ctrl-link", f"{second}/second?from=ctrl", False),
        ("shift-link", f"{second}/second?from=shift", False),
        ("plain-link", f"{main}/app/outside-links?from=plain", False),
    ]
    buttons = [
        ("open-https", f"{second}/second?from=open"),
        ("open-data", "data:text/plain,larkmoor"),
        ("open-blob", "blob"),
    ]
    blank_target = ' target="_blank"'
    items = [f'<li><a id="{name}" data-target href="{html.escape(url)}"{blank_target if blank else ""}>'
             f"{html.escape(url)}</a></li>" for name, url, blank in links]
    items += [f'<li><button id="{name}" data-target type="button" data-open="{html.escape(url)}">'
              f"window.open({html.escape(url)})</button></li>" for name, url in buttons]
    content = f"""<section>
  <h2>Outside links</h2>
  <ul class="links">
    {"".join(items)}
  </ul>
  <p id="probe" data-target>This page is still here.</p>
</section>
<script>{OUTSIDE_LINKS_SCRIPT}</script>"""
    return page("Links that ask for other windows", "outside-links", content)


# Reports every click the page sees (so the test knows where it landed and with which modifiers), and where
# its clickable elements are, once the layout has settled. The document id tells this document from a later
# one at the same address.
OUTSIDE_LINKS_SCRIPT = """
(() => {
  const id = Array.from(crypto.getRandomValues(new Uint32Array(2)), (n) => n.toString(16)).join("");
  function send(kind, extra) {
    fetch("/report", { method: "POST", headers: { "Content-Type": "text/plain" }, keepalive: true,
      body: JSON.stringify({ kind, href: location.href, documentId: id, ...extra }) });
  }
  document.addEventListener("click", (event) => {
    const element = event.target instanceof Element ? event.target.closest("[id]") : null;
    send("click", { id: element ? element.id : null, button: event.button, ctrl: event.ctrlKey,
      shift: event.shiftKey, alt: event.altKey, meta: event.metaKey });
  }, true);
  for (const button of document.querySelectorAll("button[data-open]")) {
    button.addEventListener("click", () => {
      const target = button.dataset.open;
      window.open(target === "blob" ? URL.createObjectURL(new Blob(["larkmoor"], { type: "text/plain" })) : target);
    });
  }
  window.addEventListener("load", () => {
    const rects = {};
    for (const element of document.querySelectorAll("[data-target]")) {
      const box = element.getBoundingClientRect();
      rects[element.id] = [box.left, box.top, box.width, box.height];
    }
    send("layout", { rects, viewport: [window.innerWidth, window.innerHeight], scale: window.devicePixelRatio });
  });
})();
"""

# A page that opens windows as a product does, each element with an id by which the test clicks it: window.open
# of a same-origin page (with and without a size), of nothing (then written to), of a sign-in page of the second
# origin (which posts its answer back and closes itself), and target="_blank" links to this origin and to the
# second. It leaves a mark in local storage for the windows to find, and reports every message it receives.
def windows_page(origins: dict) -> bytes:
    second = origins["second"]
    buttons = [
        ("open-same", "/app/window-child?from=open", ""),
        ("open-sized", "/app/window-child?from=sized", "width=500,height=400,left=10,top=10"),
        ("open-empty", "", ""),
        ("open-provider", f"{second}/provider", "width=480,height=600"),
    ]
    links = [
        ("blank-same", "/app/window-child?from=link"),
        ("blank-other", f"{second}/second?from=windows"),
    ]
    items = [f'<li><button id="{name}" data-target type="button" data-open="{html.escape(url)}" '
             f'data-features="{html.escape(features)}">window.open({html.escape(url)})</button></li>'
             for name, url, features in buttons]
    items += [f'<li><a id="{name}" data-target href="{html.escape(url)}" target="_blank">{html.escape(url)}</a></li>'
              for name, url in links]
    content = f"""<section>
  <h2>Windows</h2>
  <ul class="links">
    {"".join(items)}
  </ul>
  <p id="probe" data-target>This page is still here.</p>
  <iframe id="opening-frame" data-target src="{html.escape(second)}/window-frame" title="a frame that opens a window"
    style="width: 300px; height: 80px; border: 0"></iframe>
</section>
<script>{WINDOWS_PAGE_SCRIPT}</script>"""
    return page("Windows of its own", "windows", content)


WINDOWS_PAGE_SCRIPT = """
(() => {
  const id = Array.from(crypto.getRandomValues(new Uint32Array(2)), (n) => n.toString(16)).join("");
  const mark = `mark-${id}`;
  localStorage.setItem("windows-mark", mark);
  function send(kind, extra) {
    fetch("/report", { method: "POST", headers: { "Content-Type": "text/plain" }, keepalive: true,
      body: JSON.stringify({ kind, href: location.href, documentId: id, ...extra }) });
  }
  document.addEventListener("click", (event) => {
    const element = event.target instanceof Element ? event.target.closest("[id]") : null;
    send("click", { id: element ? element.id : null, button: event.button, ctrl: event.ctrlKey,
      shift: event.shiftKey, alt: event.altKey, meta: event.metaKey });
  }, true);
  window.addEventListener("message", (event) => {
    send("message", { data: event.data, messageOrigin: event.origin });
  });
  for (const button of document.querySelectorAll("button[data-open]")) {
    button.addEventListener("click", () => {
      const opened = window.open(button.dataset.open, "", button.dataset.features);
      send("opened", { id: button.id, returned: opened !== null });
      if (opened && button.dataset.open === "") {
        opened.document.write('<!doctype html><title>Written by the opener</title><p id="written">hello</p>');
        opened.document.close();
        const written = opened.document.getElementById("written");
        send("written", { text: written ? written.textContent : null, title: opened.document.title,
          sameOrigin: opened.location.origin === location.origin });
      }
    });
  }
  window.addEventListener("load", () => {
    const rects = {};
    for (const element of document.querySelectorAll("[data-target]")) {
      const box = element.getBoundingClientRect();
      rects[element.id] = [box.left, box.top, box.width, box.height];
    }
    send("layout", { rects, viewport: [window.innerWidth, window.innerHeight], scale: window.devicePixelRatio,
      mark, internals: "__SHELL_INTERNALS__" in window });
  });
})();
"""

# What a window opened from the windows page finds in itself: its opener, the mark its opener left in local
# storage, whether the shell's bridge reached it, and its size; it tells its opener it is there.
WINDOW_CHILD_SCRIPT = """
(() => {
  const from = new URLSearchParams(location.search).get("from");
  let openerHref = null;
  try {
    openerHref = window.opener ? window.opener.location.href : null;
  } catch (error) {
    openerHref = `unreadable: ${error}`;
  }
  fetch("/report", { method: "POST", headers: { "Content-Type": "text/plain" }, keepalive: true,
    body: JSON.stringify({ kind: "child", from, href: location.href, hasOpener: window.opener !== null, openerHref,
      mark: localStorage.getItem("windows-mark"), internals: "__SHELL_INTERNALS__" in window,
      viewport: [window.innerWidth, window.innerHeight] }) });
  if (window.opener) {
    window.opener.postMessage({ kind: "child-ready", from }, location.origin);
  }
})();
"""

# A frame of the second origin that is one button: a click asks window.open for a page of its own origin.
WINDOW_FRAME_PAGE = b"""<!doctype html>
<meta charset="utf-8">
<title>A frame that opens a window</title>
<body style="margin: 0">
<button id="frame-open" type="button" style="width: 100vw; height: 100vh">window.open from a frame</button>
<script>
document.getElementById("frame-open").addEventListener("click", () => {
  const opened = window.open("/second?from=frame");
  fetch("/report", { method: "POST", headers: { "Content-Type": "text/plain" }, keepalive: true,
    body: JSON.stringify({ kind: "frame-opened", href: location.href, returned: opened !== null }) });
});
</script>
</body>
"""

# A sign-in page of another origin in a window the product opened: it posts its answer to its opener, for the
# origin that the query names, and closes itself once its report has gone.
PROVIDER_SCRIPT = """
(async () => {
  await fetch("/report", { method: "POST", headers: { "Content-Type": "text/plain" },
    body: JSON.stringify({ kind: "provider", href: location.href, hasOpener: window.opener !== null,
      viewport: [window.innerWidth, window.innerHeight] }) });
  if (window.opener) {
    window.opener.postMessage({ kind: "signed-in", token: "token-from-the-provider" }, "*");
  }
  window.close();
})();
"""


# Uses the web notification API as a product page would, and reports what came of it: whether Notification is
# still the engine's own and the permission at once; then shows three notifications: one the stand-in
# notification server clicks ("activate: this" in its body: the click report follows), one the page withdraws
# as soon as it shows, one plain. It asks for the permission as it loads, without a user's gesture, and the
# first click on the page asks again; both answers are reported. A frame of the second origin does the same; the top
# page reports where that frame is.
NOTIFICATIONS_PAGE_SCRIPT = """
(() => {
  function send(kind, extra) {
    return fetch("/report", { method: "POST", headers: { "Content-Type": "text/plain" }, keepalive: true,
      body: JSON.stringify({ kind, href: location.href, inFrame: window !== window.top, ...extra }) });
  }
  document.addEventListener("click", async () => {
    let requested;
    try {
      requested = { resolved: await Notification.requestPermission() };
    } catch (reason) {
      requested = { rejected: String(reason) };
    }
    send("notification-request", { requested, permission: Notification.permission });
  }, { once: true });
  const outcome = { native: /\\[native code\\]/.test(Function.prototype.toString.call(window.Notification)),
    permissionAtOnce: Notification.permission };
  // Asked as the page loads, with no user gesture: through the promise and through the old callback form.
  const askedAtOnce = (async () => {
    const answers = {};
    try {
      answers.promise = await Notification.requestPermission((permission) => { answers.callback = permission; });
    } catch (reason) {
      answers.promise = `rejected: ${reason}`;
    }
    return answers;
  })();
  try {
    const clicked = new Notification("Clicked on the desktop", { body: "activate: this" });
    clicked.onclick = () => send("notification-click", { title: clicked.title });
    const withdrawn = new Notification("Withdrawn by the page", { body: "closed at once" });
    withdrawn.onshow = () => withdrawn.close();
    new Notification(window === window.top ? "Hello from the product" : "Hello from a frame",
      { body: "World & <b>friends</b>" });
    outcome.constructed = true;
  } catch (error) {
    outcome.constructed = false;
    outcome.thrown = String(error);
  }
  window.addEventListener("load", async () => {
    outcome.askedAtOnce = await askedAtOnce;
    const frame = document.getElementById("cross-origin-frame");
    if (frame) {
      const box = frame.getBoundingClientRect();
      outcome.frameRect = [box.left, box.top, box.width, box.height];
    }
    outcome.viewport = [window.innerWidth, window.innerHeight];
    send("notification", outcome);
  });
})();
"""


def notifications_page(origins: dict) -> bytes:
    second = html.escape(origins["second"])
    content = f"""{LOCATION}
<iframe id="cross-origin-frame" src="{second}/frame-notifications" title="cross-origin frame"></iframe>
<script>{NOTIFICATIONS_PAGE_SCRIPT}</script>"""
    return page("Notifications", "notifications", content)


# Asks to be printed once it has loaded, and reports when window.print() has returned (the print dialog has
# gone) and whether window.print was still the engine's own.
PRINT_PAGE_SCRIPT = """
window.addEventListener("load", () => setTimeout(() => {
  const native = /\\[native code\\]/.test(Function.prototype.toString.call(window.print));
  const result = window.print();
  fetch("/report", { method: "POST", headers: { "Content-Type": "text/plain" }, keepalive: true,
    body: JSON.stringify({ kind: "printed", href: location.href, native, returned: String(result) }) });
}, 0));
"""


# Downloads the downloads page starts: (element id, how, URL). "link" is a link with a `download` attribute
# that the page clicks; "frame" loads the URL in a hidden iframe, whose response is served as an attachment.
# Two of them suggest the same name; one suggests a hidden name with a folder part; one breaks off mid-body.
DOWNLOADS = [
    ("link-report", "link", "/downloads/body?seed=1&size=200000"),
    ("attachment-report", "frame", "/downloads/attachment?seed=2&size=150000&name=report.pdf"),
    ("attachment-hidden", "frame", "/downloads/attachment?seed=3&size=4321&name=../.hidden-notes.txt"),
    ("attachment-broken", "frame", "/downloads/broken?name=broken.bin"),
]
STALLED_DOWNLOADS = [("attachment-stalled", "frame", "/downloads/stalled?name=stalled.bin")]
# A download whose first half comes at once and whose second half waits for the test: each request of gate G
# is its attempt N (1, 2, ...), reported as {"kind": "download-gate", "gate": G, "attempt": N} once the first
# half is out; it then waits until the file G-N appears in the --gates folder, and sends the rest when that file
# says "finish", or breaks the connection off when it says "break".
GATED_DOWNLOADS = [("attachment-gated", "frame", "/downloads/gated?name=slow.bin&gate=slow")]
GATED_HALF = 100000
GATED_SEED = 6
GATE_LIMIT = 120.0  # seconds a request waits for its gate before it breaks off
# How many bytes the broken download announces, and how many it sends before it closes the connection.
BROKEN_ANNOUNCED = 100000
BROKEN_SENT = 1000


def download_body(seed: int, size: int) -> bytes:
    """The bytes of a download: every byte value, in an order that depends on the seed."""
    return bytes((index * 7 + seed * 13 + (index >> 8)) % 256 for index in range(size))


def downloads_page(downloads: list) -> bytes:
    items = []
    for name, how, url in downloads:
        download = ' download="report.pdf"' if how == "link" else ""
        items.append(f'<li><a id="{name}" data-how="{how}" href="{html.escape(url)}"{download}>'
                     f"{html.escape(url)}</a></li>")
    content = f"""<section>
  <h2>Downloads</h2>
  <ul class="links">
    {"".join(items)}
  </ul>
</section>
<script>{DOWNLOADS_PAGE_SCRIPT}</script>"""
    return page("Downloads", "downloads", content)


# Once loaded (its load report is out), the page starts every download at once, as a product page might:
# clicks its link, and loads each attachment in a hidden frame of its own so that none cancels another.
DOWNLOADS_PAGE_SCRIPT = """
window.addEventListener("load", () => {
  const started = [];
  for (const link of document.querySelectorAll("a[data-how]")) {
    if (link.dataset.how === "link") {
      link.click();
    } else {
      const frame = document.createElement("iframe");
      frame.hidden = true;
      frame.src = link.href;
      document.body.appendChild(frame);
    }
    started.push(link.id);
  }
  fetch("/report", { method: "POST", headers: { "Content-Type": "text/plain" },
    body: JSON.stringify({ kind: "downloads", href: location.href, started }) });
});
"""


FLOOD_DOWNLOADS = [(f"flood-{n}", "frame", f"/downloads/attachment?seed={10 + n}&size=1000&name=flood-{n}.txt")
                   for n in range(6)]


# A page that is not the product's (a frame of another origin, or a page of another host) starts downloads by
# itself: an attachment of its own origin in a frame, one of the product's in a frame, a link with `download`
# that its script clicks, a blob: URL and a data: URL. Its one link, which fills the viewport, is the download
# a user may click ("clicked.txt").
def foreign_downloads_page(origins: dict, page_id: str, frame: bool) -> bytes:
    main = origins["main"]
    content = f"""<a id="clicked" href="/downloads/attachment?seed=7&size=2345&name=clicked.txt"
  style="position:fixed;inset:0;display:block;background:#dde">Download clicked.txt</a>
<a id="own-link" hidden download="own-link.bin" href="/downloads/body?seed=8&size=100"></a>
<script>
window.addEventListener("load", () => {{
  for (const src of ["/downloads/attachment?seed=4&size=100&name=own-frame.txt",
                     "{html.escape(main)}/downloads/attachment?seed=5&size=100&name=product-frame.txt"]) {{
    const child = document.createElement("iframe");
    child.hidden = true;
    child.src = src;
    document.body.appendChild(child);
  }}
  document.getElementById("own-link").click();
  for (const [href, name] of [[URL.createObjectURL(new Blob(["blob"])), "own-blob.txt"],
                              ["data:text/plain,data", "own-data.txt"]]) {{
    const link = document.createElement("a");
    link.href = href;
    link.download = name;
    document.body.appendChild(link);
    setTimeout(() => link.click(), 0);
  }}
  fetch("{html.escape(main)}/report", {{ method: "POST", headers: {{ "Content-Type": "text/plain" }},
    body: JSON.stringify({{ kind: "foreign-downloads", href: location.href,
      viewport: [window.innerWidth, window.innerHeight] }}) }});
}});
</script>"""
    return page("Downloads of another origin", page_id, content, frame=frame)


def framed_downloads_page(origins: dict) -> bytes:
    second = html.escape(origins["second"])
    content = f"""<iframe id="foreign" src="{second}/frame-downloads" title="cross-origin frame"
  style="position:fixed;left:40px;top:40px;width:400px;height:300px;border:0"></iframe>
<script>
window.addEventListener("load", () => {{
  const rect = document.getElementById("foreign").getBoundingClientRect();
  fetch("/report", {{ method: "POST", headers: {{ "Content-Type": "text/plain" }},
    body: JSON.stringify({{ kind: "framed-downloads", viewport: [window.innerWidth, window.innerHeight],
      frame: [rect.left, rect.top, rect.width, rect.height] }}) }});
}});
</script>"""
    return page("A frame that downloads", "framed-downloads", content)


# Reads the clipboard on a click of one of the page's buttons, and reports how that ended: the text, or the
# error's name. Each button reads a way of its own ("data-read"): plainly; after focusing the top window;
# after blurring itself; keeping the focus where it was (its mousedown's default prevented). A frame also reads
# whenever its window loses the focus, and six times over the second after that. Once loaded, the page reports where its buttons are, and the top page
# where each frame's content begins. Frames say which they are by their query ("?as=NAME").
CLIPBOARD_PAGE_SCRIPT = """
(() => {
  const where = window === window.top ? "top" : new URLSearchParams(location.search).get("as");
  let reads = 0;
  function send(kind, extra) {
    return fetch("/report", { method: "POST", headers: { "Content-Type": "text/plain" }, keepalive: true,
      body: JSON.stringify({ kind, href: location.href, where, ...extra }) });
  }
  async function read(variant) {
    const seq = ++reads;
    let outcome;
    try {
      outcome = { text: await navigator.clipboard.readText() };
    } catch (error) {
      outcome = { error: error.name };
    }
    send("clipboard-read", { variant, seq, outcome });
  }
  const before = {
    "focus-top": () => { try { window.top.focus(); } catch (error) {} },
    "blur": () => { document.activeElement.blur(); window.blur(); },
  };
  for (const button of document.querySelectorAll("button[data-read]")) {
    const variant = button.dataset.read;
    if (variant === "keep-focus") {
      button.addEventListener("mousedown", (event) => event.preventDefault());
    }
    button.addEventListener("click", () => { (before[variant] || (() => {}))(); read(variant); });
  }
  if (where !== "top") {
    // The user's press that takes the focus from the frame is under way as it blurs: reads then, and reads
    // from timers started then, spread over the next second, while the user may well click the page again.
    window.addEventListener("blur", () => {
      read("on-blur");
      for (const delay of [150, 300, 450, 600, 750, 900]) {
        setTimeout(() => read("later"), delay);
      }
    });
  }
  window.addEventListener("load", () => {
    const rects = {};
    for (const element of document.querySelectorAll("[data-read], #neutral")) {
      const box = element.getBoundingClientRect();
      rects[element.dataset.read || element.id] = [box.left, box.top, box.width, box.height];
    }
    const frames = {};
    for (const frame of document.querySelectorAll("iframe")) {
      const box = frame.getBoundingClientRect();
      frames[frame.id] = [box.left + frame.clientLeft, box.top + frame.clientTop];
    }
    send("clipboard-layout", { rects, frames, viewport: [window.innerWidth, window.innerHeight] });
  });
})();
"""
FRAME_READS = ("read", "focus-top", "blur", "keep-focus")


def clipboard_page(origins: dict) -> bytes:
    second = html.escape(origins["second"])
    frames = [("same-origin", "/clipboard-frame?as=same-origin", ""),
              ("cross-origin", f"{second}/clipboard-frame?as=cross-origin", ""),
              ("sandboxed", f"{second}/clipboard-frame?as=sandboxed", ' sandbox="allow-scripts"')]
    items = "".join(f'<iframe id="{name}" src="{src}" title="{name} frame"{extra} width="560" height="56"></iframe>\n'
                    for name, src, extra in frames)
    content = f"""<section>
  <h2>Clipboard</h2>
  <p id="neutral">Click here first.</p>
  <button data-read="read">Read the clipboard</button>
</section>
{items}<script>{CLIPBOARD_PAGE_SCRIPT}</script>"""
    return page("Clipboard", "clipboard", content)


def clipboard_frame_page() -> bytes:
    buttons = "".join(f'<button data-read="{variant}">{variant}</button> ' for variant in FRAME_READS)
    return page("Clipboard in a frame", "clipboard-frame", f"{buttons}<script>{CLIPBOARD_PAGE_SCRIPT}</script>",
                frame=True)


def plain_page(title: str, page_id: str) -> bytes:
    return page(title, page_id, f"{LOCATION}\n{DESCRIPTOR}")


def framed_page(origins: dict) -> bytes:
    second = html.escape(origins["second"])
    content = f"""{LOCATION}
{DESCRIPTOR}
<section>
  <h2>Same-origin frame</h2>
  <iframe id="same-origin-frame" src="/frame-child" title="same-origin frame"></iframe>
</section>
<section>
  <h2>Cross-origin frame</h2>
  <iframe id="cross-origin-frame" src="{second}/frame-child" title="cross-origin frame"></iframe>
</section>"""
    return page("A page with frames", "framed", content)


def frame_child_page() -> bytes:
    content = """<dl><dt>Frame URL</dt><dd id="href"></dd></dl>
<pre id="container">not defined</pre>"""
    return page("A framed page", "frame-child", content, frame=True)


class StandInServer(http.server.ThreadingHTTPServer):
    """One listening socket of one origin. The TLS handshake runs in the connection's own thread, so a client
    that stalls or rejects the certificate never holds up the others."""

    daemon_threads = True
    request_queue_size = 64

    def __init__(self, address, family, *, role, origins, scenario, tls, reports, verbose, commands=(),
                 held_loads=None, gates=None, attempts=None):
        self.address_family = family
        self.held_loads = held_loads or HeldLoads()
        self.gates = gates
        # Requests so far of each gated download, shared by every listener: (lock, counts by gate).
        self.attempts = attempts if attempts is not None else (threading.Lock(), {})
        self.role = role
        self.origins = origins
        self.scenario = scenario
        self.commands = list(commands)
        self.tls = tls
        self.reports = reports
        self.verbose = verbose
        super().__init__(address, Handler)

    def next_attempt(self, gate: str) -> int:
        lock, counts = self.attempts
        with lock:
            counts[gate] = counts.get(gate, 0) + 1
            return counts[gate]

    def server_bind(self):
        if self.address_family == socket.AF_INET6:
            self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        super().server_bind()

    def finish_request(self, request, client_address):
        request.settimeout(30)
        # An answer's head and body go out in separate writes (TLS records), as do the handshake's last flights:
        # with Nagle's algorithm on, each later write waits for the client's delayed acknowledgement of the one
        # before, some 40 ms on loopback.
        request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        with self.tls.wrap_socket(request, server_side=True) as secure:
            self.RequestHandlerClass(secure, client_address, self)

    def handle_error(self, request, client_address):
        error = sys.exc_info()[1]
        if isinstance(error, (ssl.SSLError, ConnectionError)) and self.scenario in RECORD_TRAFFIC:
            self.reports.append({"kind": "connection-failed", "server": self.origins[self.role],
                                 "client": client_address[0], "error": str(error)})
        if isinstance(error, (ssl.SSLError, ConnectionError, TimeoutError)):
            if self.verbose:
                print(f"stand-in: {self.role} {client_address[0]}: {error}", file=sys.stderr, flush=True)
            return
        super().handle_error(request, client_address)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "LarkmoorStandIn/1"
    server: StandInServer

    def log_message(self, format, *args):
        if self.server.verbose:
            sys.stderr.write(f"stand-in: {self.server.role} {format % args}\n")
            sys.stderr.flush()

    def send(self, status: int, body: bytes = b"", content_type: str = "text/plain; charset=utf-8",
             headers: dict | None = None) -> None:
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def cors_headers(self) -> dict:
        # Pages of either origin may report to either; the answer names the asking origin rather than "*" so
        # that requests with credentials (sendBeacon) are allowed too.
        origin = self.headers.get("Origin")
        if not origin:
            return {}
        return {
            "Access-Control-Allow-Origin": origin,
            "Access-Control-Allow-Credentials": "true",
            "Access-Control-Allow-Methods": "POST, OPTIONS",
            "Access-Control-Allow-Headers": "Content-Type",
            "Vary": "Origin",
        }

    def session_cookie(self) -> dict:
        """Signs the browser in the way the product does, with a cookie that lasts a day, and records which
        cookie each product page was asked for with (a request record), so a test can tell whether sign-in
        survived a relaunch."""
        cookie = self.headers.get("Cookie") or ""
        record = {"kind": "request", "path": urlsplit(self.path).path, "cookie": cookie,
                  "server": self.server.origins[self.server.role]}
        headers = {}
        if SESSION_COOKIE + "=" not in cookie:
            record["issued"] = secrets.token_hex(8)
            headers["Set-Cookie"] = (f"{SESSION_COOKIE}={record['issued']}; Max-Age=86400; Path=/; Secure; HttpOnly; "
                                     "SameSite=Lax")
        self.server.reports.append(record)
        return headers

    def do_OPTIONS(self):
        if urlsplit(self.path).path == "/report":
            self.send(204, headers=self.cors_headers())
        else:
            self.send(404, b"not found\n")

    def do_POST(self):
        if urlsplit(self.path).path != "/report":
            self.send(404, b"not found\n")
            return
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length)
        try:
            record = json.loads(raw.decode("utf-8"))
        except (UnicodeDecodeError, json.JSONDecodeError):
            record = None
        if not isinstance(record, dict):
            self.send(400, b"a report is one JSON object\n", headers=self.cors_headers())
            return
        referer = self.headers.get("Referer")
        record["origin"] = self.headers.get("Origin")
        record["path"] = urlsplit(referer).path if referer else None
        record["server"] = self.server.origins[self.server.role]
        record["time"] = datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="milliseconds")
        self.server.reports.append(record)
        self.send(204, headers=self.cors_headers())

    def do_GET(self):
        url = urlsplit(self.path)
        path = url.path
        origins = self.server.origins
        main = self.server.role == "main"
        if self.server.scenario in RECORD_TRAFFIC:
            self.server.reports.append({"kind": "http-request", "method": self.command, "path": path,
                                        "host": self.headers.get("Host"), "server": origins[self.server.role]})

        if path in STATIC:
            file, content_type = STATIC[path]
            try:
                self.send(200, file.read_bytes(), content_type)
            except OSError:
                self.send(404, b"not found\n")
        elif main and path == "/app/acl-probe":
            self.send(200, ACL_PROBE_PAGE, "text/html; charset=utf-8")
        elif main and path == "/app/notes":
            self.send(200, page("Notes", "notes", f"{NOTES}\n{LOCATION}"), "text/html; charset=utf-8")
        elif main and path == "/app/windows":
            self.send(200, windows_page(origins), "text/html; charset=utf-8")
        elif main and path == "/app/window-child":
            content = f"{LOCATION}\n<script>{WINDOW_CHILD_SCRIPT}</script>"
            self.send(200, page("Opened window", "window-child", content), "text/html; charset=utf-8",
                      headers=self.session_cookie())
        elif not main and path == "/window-frame":
            self.send(200, WINDOW_FRAME_PAGE, "text/html; charset=utf-8")
        elif not main and path == "/provider":
            content = f"<p>Signing in&hellip;</p>\n<script>{PROVIDER_SCRIPT}</script>"
            self.send(200, page("Sign-in provider", "provider", content), "text/html; charset=utf-8")
        elif main and path == "/app/unsaved":
            content = f"{NOTES}\n{LOCATION}\n<script>{UNSAVED_PAGE_SCRIPT}</script>"
            self.send(200, page("Unsaved notes", "unsaved", content), "text/html; charset=utf-8")
        elif main and path == "/app/drop":
            content = f"{DROP_PAGE}\n{NOTES}\n<script>{DROP_PAGE_SCRIPT}</script>"
            self.send(200, page("Drop", "drop", content), "text/html; charset=utf-8")
        elif main and path == "/app/outside-links":
            self.send(200, outside_links_page(origins), "text/html; charset=utf-8")
        elif main and path == "/app/print":
            content = f"{LOCATION}\n<script>{PRINT_PAGE_SCRIPT}</script>"
            self.send(200, page("Print me", "print", content), "text/html; charset=utf-8")
        elif main and path == "/app/clipboard":
            self.send(200, clipboard_page(origins), "text/html; charset=utf-8")
        elif path == "/clipboard-frame":
            self.send(200, clipboard_frame_page(), "text/html; charset=utf-8")
        elif main and path == "/app/notifications":
            self.send(200, notifications_page(origins), "text/html; charset=utf-8")
        elif not main and path == "/frame-notifications":
            content = f"<script>{NOTIFICATIONS_PAGE_SCRIPT}</script>"
            self.send(200, page("Notifications in a frame", "frame-notifications", content, frame=True),
                      "text/html; charset=utf-8")
        elif main and path == "/app/downloads":
            self.send(200, downloads_page(DOWNLOADS), "text/html; charset=utf-8")
        elif main and path == "/app/download-stalled":
            self.send(200, downloads_page(STALLED_DOWNLOADS), "text/html; charset=utf-8")
        elif main and path == "/app/download-gated":
            self.send(200, downloads_page(GATED_DOWNLOADS), "text/html; charset=utf-8")
        elif main and path == "/app/download-flood":
            self.send(200, downloads_page(FLOOD_DOWNLOADS), "text/html; charset=utf-8")
        elif main and path == "/app/framed-downloads":
            self.send(200, framed_downloads_page(origins), "text/html; charset=utf-8")
        elif not main and path == "/frame-downloads":
            self.send(200, foreign_downloads_page(origins, "frame-downloads", True), "text/html; charset=utf-8")
        elif not main and path == "/second-downloads":
            self.send(200, foreign_downloads_page(origins, "second-downloads", False), "text/html; charset=utf-8")
        elif path.startswith("/downloads/"):
            self.send_download(path, parse_qs(url.query))
        elif main and path == "/app/storage":
            content = f"{LOCATION}\n<script>{STORAGE_PAGE_SCRIPT}</script>"
            self.send(200, page("Storage", "storage", content), "text/html; charset=utf-8")
        elif main and path == "/app/animation":
            self.send(200, page("Animation", "animation", ANIMATION_PAGE), "text/html; charset=utf-8")
        elif main and path == "/app/zoom":
            content = f"{ZOOM_PAGE}\n{LOCATION}\n<script>{ZOOM_PAGE_SCRIPT}</script>"
            self.send(200, page("Zoom", "zoom", content), "text/html; charset=utf-8")
        elif main and path == "/app/keys":
            self.server.reports.append({"kind": "keys-request", "query": url.query, **self.cache_headers()})
            self.send(200, keys_page(), "text/html; charset=utf-8")
        elif main and path == "/app/keys-slow":
            self.send_held_keys_page()
        elif main and path == "/app/keys-release":
            self.server.held_loads.release()
            self.send(204)
        elif main and path == "/app/bad-gateway":
            self.send(502, b"<!DOCTYPE html><title>502 Bad Gateway</title><h1>502 Bad Gateway</h1>\n",
                      "text/html; charset=utf-8")
        elif main and path == "/stand-in/acl-commands.json":
            self.send(200, json.dumps(self.server.commands).encode(), "application/json")
        elif main and (path == "/app" or path.startswith("/app/")):
            scenario = SCENARIOS.get(self.server.scenario)
            # Only the bare start page moves on, so the panel page and the pages it leads to stay put.
            next_url = scenario(origins) if scenario and path == "/app" and not url.query else ""
            self.send(200, app_page(origins, next_url), "text/html; charset=utf-8", headers=self.session_cookie())
        elif main and path == "/signin":
            self.send(200, plain_page("Sign in", "signin"), "text/html; charset=utf-8")
        elif main and path == "/owner-portal/settings":
            self.send(200, plain_page("Owner portal settings", "owner-portal-settings"), "text/html; charset=utf-8")
        elif main and path == "/framed":
            self.send(200, framed_page(origins), "text/html; charset=utf-8")
        elif not main and path == "/second":
            self.send(200, plain_page("The second origin", "second"), "text/html; charset=utf-8")
        elif path == "/frame-child":
            self.send(200, frame_child_page(), "text/html; charset=utf-8")
        elif main and path == "/":
            self.send(302, headers={"Location": "/app"})
        else:
            self.send(404, b"not found\n")

    do_HEAD = do_GET

    def cache_headers(self) -> dict:
        """The request's headers by which a client asks past its cache (a reload that bypasses it)."""
        return {"cacheControl": self.headers.get("Cache-Control"), "pragma": self.headers.get("Pragma")}

    def client_gone(self) -> bool:
        """Whether the client closed the connection (it sends nothing else while it waits for an answer)."""
        if not select.select([self.connection], [], [], 0)[0]:
            return False
        try:
            return self.connection.recv(1) == b""
        except (ssl.SSLError, OSError):
            return True

    def send_held_keys_page(self) -> None:
        """Answers only once a page asks for /app/keys-release; reports a client that gives up first."""
        self.server.reports.append({"kind": "keys-slow-request", **self.cache_headers()})
        while not self.server.held_loads.wait(0.1):
            if self.client_gone():
                self.server.reports.append({"kind": "keys-slow-abandoned"})
                self.close_connection = True
                return
        self.send(200, keys_page(), "text/html; charset=utf-8")

    def send_download(self, path: str, query: dict) -> None:
        def number(key: str) -> int:
            return int(query.get(key, ["0"])[0])

        name = query.get("name", [""])[0]
        # The name goes out as the server gave it, folder parts and all: the shell must make it safe.
        disposition = {"Content-Disposition": f'attachment; filename="{name}"'} if name else {}
        if path == "/downloads/body":
            self.send(200, download_body(number("seed"), number("size")), "application/octet-stream")
        elif path == "/downloads/attachment":
            self.send(200, download_body(number("seed"), number("size")), "text/plain; charset=utf-8",
                      headers=disposition)
        elif path == "/downloads/broken":
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(BROKEN_ANNOUNCED))
            for header, value in disposition.items():
                self.send_header(header, value)
            self.end_headers()
            self.wfile.write(download_body(9, BROKEN_SENT))
            self.wfile.flush()
            # Let the engine start writing the download before the connection breaks off.
            threading.Event().wait(0.5)
            self.close_connection = True
        elif path == "/downloads/gated":
            self.send_gated_download(query.get("gate", [""])[0], disposition)
        elif path == "/downloads/stalled":
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(BROKEN_ANNOUNCED * 100))
            for header, value in disposition.items():
                self.send_header(header, value)
            self.end_headers()
            self.wfile.write(download_body(5, BROKEN_SENT))
            self.wfile.flush()
            # A byte now and then, never the whole: the download runs until the client goes (the write then
            # fails) or the connection's time is up.
            for _ in range(150):
                threading.Event().wait(0.2)
                self.wfile.write(b"s")
                self.wfile.flush()
            self.close_connection = True
        else:
            self.send(404, b"not found\n")


    def send_gated_download(self, gate: str, disposition: dict) -> None:
        if not gate.isalnum() or self.server.gates is None:
            self.send(404, b"no such gate\n")
            return
        attempt = self.server.next_attempt(gate)
        body = download_body(GATED_SEED, 2 * GATED_HALF)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for header, value in disposition.items():
            self.send_header(header, value)
        self.end_headers()
        self.wfile.write(body[:GATED_HALF])
        self.wfile.flush()
        self.server.reports.append({"kind": "download-gate", "gate": gate, "attempt": attempt,
                                    "server": self.server.origins[self.server.role]})
        opened = self.server.gates / f"{gate}-{attempt}"
        waited = threading.Event()
        word = ""
        for _ in range(int(GATE_LIMIT / 0.05)):
            if opened.exists():
                word = opened.read_text(encoding="utf-8").strip()
                break
            waited.wait(0.05)
        if word == "finish":
            self.wfile.write(body[GATED_HALF:])
            self.wfile.flush()
        else:
            self.close_connection = True


# Reports the marks earlier visits left (local storage and IndexedDB, null when there are none), then leaves
# this visit's mark in both, and reports once both are written.
STORAGE_PAGE_SCRIPT = """
(async () => {
  const send = (record) => fetch("/report", { method: "POST", headers: { "Content-Type": "text/plain" },
    body: JSON.stringify(record) });
  const database = await new Promise((resolve, reject) => {
    const request = indexedDB.open("stand-in", 1);
    request.onupgradeneeded = () => request.result.createObjectStore("marks");
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
  const store = (mode) => database.transaction("marks", mode).objectStore("marks");
  const earlier = await new Promise((resolve) => {
    const request = store("readonly").get("mark");
    request.onsuccess = () => resolve(request.result === undefined ? null : request.result);
    request.onerror = () => resolve(null);
  });
  await send({ kind: "storage", localStorage: localStorage.getItem("mark"), indexedDB: earlier });
  const mark = String(Date.now());
  localStorage.setItem("mark", mark);
  await new Promise((resolve) => {
    const transaction = database.transaction("marks", "readwrite");
    transaction.objectStore("marks").put(mark, "mark");
    transaction.oncomplete = resolve;
  });
  await send({ kind: "stored", mark });
})();
"""

# The viewport as the page sees it, after every resize (a zoom resizes the layout viewport); while the box is
# ticked, the page keeps Ctrl+plus (and Ctrl+equal) and Ctrl+wheel to itself with preventDefault.
# 3 s of what a busy product page draws: 60 boxes turning and fading (CSS animations), a long list scrolled a
# little every frame, then one report of the frames drawn and the longest frame times.
ANIMATION_PAGE = """<style>
  .box { display: inline-block; width: 60px; height: 60px; margin: 6px; border-radius: 8px; background: #4a7;
         animation: turn 1.2s linear infinite, fade 0.9s ease-in-out infinite alternate; }
  @keyframes turn { to { transform: rotate(360deg) scale(0.8); } }
  @keyframes fade { to { opacity: 0.3; } }
  .row { padding: 8px; border-bottom: 1px solid #ccc; box-shadow: 0 1px 3px rgba(0, 0, 0, 0.2); }
</style>
<div id="boxes"></div>
<div id="rows"></div>
<script>
(() => {
  document.getElementById("boxes").innerHTML = '<span class="box"></span>'.repeat(60);
  document.getElementById("rows").innerHTML = Array.from({ length: 2000 }, (_, i) => `<div class="row">Row ${i}</div>`).join("");
  const frames = [];
  let last = 0;
  const started = performance.now();
  const step = (now) => {
    if (last) frames.push(now - last);
    last = now;
    window.scrollBy(0, 7);
    if (now - started < 3000) {
      requestAnimationFrame(step);
      return;
    }
    const sorted = [...frames].sort((a, b) => a - b);
    const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
    fetch("/report", { method: "POST", headers: { "Content-Type": "text/plain" }, body: JSON.stringify({
      kind: "animation", href: location.href, frames: frames.length, seconds: (now - started) / 1000,
      p95_ms: at(0.95), max_ms: sorted[sorted.length - 1] }) });
  };
  requestAnimationFrame(step);
})();
</script>"""

ZOOM_PAGE = """<section>
  <h2>Zoom</h2>
  <label><input type="checkbox" id="keep-plus"> The page keeps Ctrl+plus</label>
  <p id="viewport"></p>
</section>"""

ZOOM_PAGE_SCRIPT = """
(() => {
  const keep = document.getElementById("keep-plus");
  let resizes = 0;
  const send = (kind, extra) => fetch("/report", { method: "POST", headers: { "Content-Type": "text/plain" },
    body: JSON.stringify({ kind, innerWidth: window.innerWidth, devicePixelRatio: window.devicePixelRatio,
      ...extra }) });
  window.addEventListener("resize", () => {
    resizes += 1;
    document.getElementById("viewport").textContent = `${window.innerWidth} px, ratio ${window.devicePixelRatio}`;
    send("viewport", { resizes });
  });
  window.addEventListener("keydown", (event) => {
    if (event.ctrlKey && (event.key === "+" || event.key === "=")) {
      if (keep.checked) {
        event.preventDefault();
      }
      send("zoom-key", { key: event.key, kept: keep.checked });
    }
  });
  window.addEventListener("wheel", (event) => {
    if (event.ctrlKey && keep.checked) {
      event.preventDefault();
      send("zoom-wheel", { kept: true });
    }
  }, { passive: false });
  keep.addEventListener("change", () => send("keep-plus", { checked: keep.checked }));
  send("zoom-page", {});
})();
"""


# The page of the browser-keys tests: pages/keys.js does the work; the words are for the find bar.
KEYS_PAGE = """<section>
  <h2>Browser keys</h2>
  <p>The <span data-match="1">plover</span> runs, a second <span data-match="2">plover</span> waits, and the
    third <span data-match="3">plover</span> flies.</p>
</section>"""


def keys_page() -> bytes:
    content = f'{KEYS_PAGE}\n{LOCATION}\n<script src="/stand-in/keys.js"></script>'
    return page("Browser keys", "keys", content)


class HeldLoads:
    """Loads the stand-in holds back, shared by the servers of every address (a page's release may come in on
    another one than the load it releases)."""

    def __init__(self) -> None:
        self._released = threading.Event()

    def release(self) -> None:
        self._released.set()

    def wait(self, timeout: float) -> bool:
        """True (and ready for the next held load) once released; False when the time is up first."""
        if not self._released.wait(timeout):
            return False
        self._released.clear()
        return True


def listen(port: int, **settings) -> list[StandInServer]:
    servers = [StandInServer(("127.0.0.1", port), socket.AF_INET, **settings)]
    try:
        servers.append(StandInServer(("::1", port), socket.AF_INET6, **settings))
    except OSError as error:
        # A machine without IPv6 never resolves localhost to ::1 either; anything else is a real failure.
        if error.errno not in (errno.EADDRNOTAVAIL, errno.EAFNOSUPPORT):
            servers[0].server_close()
            raise
        print(f"stand-in: no IPv6 loopback, listening on 127.0.0.1:{port} only", file=sys.stderr)
    return servers


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cert-dir", required=True, type=Path,
                        help="directory with localhost.pem and localhost.key (tests/support/make-test-ca)")
    parser.add_argument("--port", type=int, default=443, help="port of the product's origin (default 443)")
    parser.add_argument("--second-port", type=int, default=8443,
                        help="port of a second origin with the same certificate (default 8443)")
    parser.add_argument("--reports", help="append each page report to this file as one JSON line")
    parser.add_argument("--scenario", choices=sorted(SCENARIOS), help="make the start page navigate on its own")
    parser.add_argument("--verbose", action="store_true", help="log every request on stderr")
    parser.add_argument("--commands", type=Path,
                        help="JSON array of bridge command names the acl-probe page calls")
    parser.add_argument("--gates", type=Path, help="folder where the test opens the gated downloads' gates")
    args = parser.parse_args()

    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.minimum_version = ssl.TLSVersion.TLSv1_2
    tls.load_cert_chain(args.cert_dir / "localhost.pem", args.cert_dir / "localhost.key")

    # Bound, never listening: connections to it are refused for as long as the stand-in runs.
    refusing = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    refusing.bind(("127.0.0.1", 0))
    origins = {"main": origin_of(args.port), "second": origin_of(args.second_port),
               "dead": origin_of(refusing.getsockname()[1])}
    commands = json.loads(args.commands.read_text()) if args.commands else []
    common = dict(origins=origins, scenario=args.scenario, tls=tls, reports=Reports(args.reports), commands=commands,
                  verbose=args.verbose, held_loads=HeldLoads(), gates=args.gates, attempts=(threading.Lock(), {}))
    servers = []
    try:
        servers += listen(args.port, role="main", **common)
        servers += listen(args.second_port, role="second", **common)
    except OSError as error:
        for server in servers:
            server.server_close()
        hint = " (ports below 1024 need root or net.ipv4.ip_unprivileged_port_start)" \
            if error.errno == errno.EACCES else ""
        print(f"stand-in: cannot listen: {error}{hint}", file=sys.stderr)
        return 1

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())

    threads = [threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True)
               for server in servers]
    for thread in threads:
        thread.start()

    print(f"stand-in: serving {origins['main']}/app and {origins['second']}/second", file=sys.stderr, flush=True)
    print("stand-in ready", flush=True)
    while not stop.wait(0.1):
        pass

    refusing.close()
    # Shut the listeners down side by side: each waits up to one poll interval.
    stoppers = [threading.Thread(target=server.shutdown) for server in servers]
    for stopper in stoppers:
        stopper.start()
    for stopper, server in zip(stoppers, servers):
        stopper.join()
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
