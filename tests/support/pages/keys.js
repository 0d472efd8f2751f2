// The page of the browser-keys tests. It reports each load (also one from the back-forward cache), every
// browser key and back-or-forward button it sees, and whether it kept it: while "keep" is on (the K key
// toggles it, for every page of the tab) it calls preventDefault() on each of them. Letters it answers
// itself: M reports a mark, N goes to the next page, B goes back by script, S starts a load that the
// stand-in holds back, U lets the stand-in answer it. Reports go with keepalive, so that a report made just
// before the page goes still arrives.
"use strict";

(() => {
  const query = new URLSearchParams(location.search);
  const n = query.get("n") || (location.pathname.endsWith("/keys-slow") ? "slow" : "");
  const send = (kind, extra = {}) =>
    fetch("/report", {
      method: "POST",
      headers: { "Content-Type": "text/plain" },
      body: JSON.stringify({ kind, n, ...extra }),
      keepalive: true,
    });
  const counter = (name) => {
    const value = Number(sessionStorage.getItem(name) || "0") + 1;
    sessionStorage.setItem(name, String(value));
    return value;
  };
  const keeping = () => sessionStorage.getItem("keys-keep") === "on";

  // The browser keys, named as the page sees them.
  const BROWSER_KEYS = new Set([
    "F5", "Shift+F5", "Ctrl+F5", "Ctrl+R", "Ctrl+Shift+R", "Alt+ArrowLeft", "Alt+ArrowRight", "Escape", "Ctrl+F",
  ]);
  const nameOf = (event) => {
    const held = [event.ctrlKey && "Ctrl", event.altKey && "Alt", event.shiftKey && "Shift"].filter(Boolean);
    return [...held, event.key.length === 1 ? event.key.toUpperCase() : event.key].join("+");
  };

  const own = {
    k: () => {
      sessionStorage.setItem("keys-keep", keeping() ? "off" : "on");
      send("keys-keep", { on: keeping() });
    },
    m: () => send("keys-mark", { mark: counter("keys-marks") }),
    n: () => { location.href = `/app/keys?n=${Number(n) + 1}`; },
    b: () => history.back(),
    s: () => { location.href = "/app/keys-slow"; },
    u: () => fetch("/app/keys-release", { keepalive: true }),
  };

  addEventListener("keydown", (event) => {
    const name = nameOf(event);
    if (BROWSER_KEYS.has(name)) {
      if (keeping()) event.preventDefault();
      send("keys-key", { key: name, kept: keeping(), press: counter("keys-presses") });
    } else if (!event.ctrlKey && !event.altKey && !event.metaKey && own[event.key]) {
      own[event.key]();
    }
  });
  // The engine gives the mouse's back and forward buttons no number: `which` is 0 for them alone.
  addEventListener("mouseup", (event) => {
    if (event.which !== 0) return;
    if (keeping()) event.preventDefault();
    send("keys-key", { key: "BackOrForwardButton", kept: keeping(), press: counter("keys-presses") });
  });

  addEventListener("focus", () => send("keys-focus", { focused: true, change: counter("keys-focus") }));
  addEventListener("blur", () => send("keys-focus", { focused: false, change: counter("keys-focus") }));
  // Where the find bar's search put the selection: which of the numbered matches holds it.
  document.addEventListener("selectionchange", () => {
    const selection = document.getSelection();
    const match = selection.anchorNode && selection.anchorNode.parentElement &&
      selection.anchorNode.parentElement.closest("[data-match]");
    send("keys-selection", { text: selection.toString(), match: match ? Number(match.dataset.match) : null });
  });
  addEventListener("pageshow", (event) => {
    send("keys-load", { loads: counter("keys-loads"), persisted: event.persisted, keep: keeping() });
  });
})();
