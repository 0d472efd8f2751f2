// What every stand-in page does: show what the shell gave it, and tell the test harness through POST /report.
// Reports go to the page's own origin, so the server learns the real origin from the Origin header, which a
// page cannot forge.
"use strict";

(() => {
  const body = document.body;
  const descriptorName = "__HALVEX_CONTAINER__";

  function descriptor() {
    return window[descriptorName];
  }

  // The descriptor is reported as the page sees it; anything JSON cannot carry is reported as text so that a
  // wrong descriptor still arrives as evidence.
  function plainCopy(value) {
    if (value === undefined) {
      return null;
    }
    try {
      return JSON.parse(JSON.stringify(value));
    } catch (error) {
      return String(value);
    }
  }

  function report(kind, extra = {}) {
    const record = {
      kind,
      href: location.href,
      container: plainCopy(descriptor()),
      containerDefined: descriptorName in window,
      inFrame: window !== window.top,
      ...extra,
    };
    const text = JSON.stringify(record);
    // text/plain keeps the request "simple": no preflight, and sendBeacon can carry the same body.
    return fetch("/report", {
      method: "POST",
      headers: { "Content-Type": "text/plain" },
      body: text,
      keepalive: true,
    }).catch(() => {
      navigator.sendBeacon("/report", text);
    });
  }

  function show(id, text) {
    const element = document.getElementById(id);
    if (element) {
      element.textContent = text;
    }
  }

  function showLocation() {
    show("href", location.href);
    show("path", location.pathname);
    show("query", location.search || "(none)");
    show("fragment", location.hash || "(none)");
    const panel = new URLSearchParams(location.search).get("panel");
    const badge = document.getElementById("panel");
    if (badge) {
      badge.hidden = panel === null;
      badge.textContent = `Panel: ${panel}`;
    }
  }

  function showDescriptor() {
    const value = descriptor();
    show("container", value === undefined ? "not defined" : JSON.stringify(value, null, 2));
  }

  let paletteCount = 0;
  window.addEventListener("halvex:command-palette", (event) => {
    paletteCount += 1;
    const notice = document.getElementById("palette");
    if (notice) {
      notice.classList.add("arrived");
      notice.textContent = `Command palette requested ${paletteCount} time${paletteCount === 1 ? "" : "s"}`;
    }
    report("command-palette", { count: paletteCount, detail: plainCopy(event.detail) });
  });

  // The notes field tells the harness its text after every edit, and which shortcut keys the page saw first.
  const notes = document.getElementById("notes");
  if (notes) {
    notes.addEventListener("input", () => report("edit", { value: notes.value }));
    notes.addEventListener("keydown", (event) => {
      if (event.ctrlKey || event.metaKey) {
        report("key", { code: event.code, ctrl: event.ctrlKey, shift: event.shiftKey });
      }
    });
    // Whether the page is the one it was: what it holds when its window comes back.
    window.addEventListener("focus", () => report("focus", { value: notes.value }));
    window.addEventListener("blur", () => report("blur", { value: notes.value }));
    notes.focus();
  }

  window.addEventListener("hashchange", showLocation);
  showLocation();
  showDescriptor();

  // The load report goes out before any scripted navigation, so the harness sees both documents.
  const loaded = report("load", { page: body.dataset.page, viewport: [window.innerWidth, window.innerHeight] });
  const next = body.dataset.next;
  if (next) {
    loaded.finally(() => {
      location.href = next;
    });
  }
})();
