// Inside the Larkmoor desktop shell every page carries a container descriptor; when it is there, the page
// says so and swaps the "Ctrl K" hint for the shell's own shortcut.
import { one } from "./dom.js";

export function shellDescriptor() {
  const descriptor = window.__HALVEX_CONTAINER__;
  return descriptor && typeof descriptor === "object" ? descriptor : null;
}

export function showShellBadge() {
  const descriptor = shellDescriptor();
  const badge = one("[data-shell-badge]");
  if (!descriptor || !badge) {
    return;
  }
  const version = typeof descriptor.version === "string" ? ` ${descriptor.version}` : "";
  badge.textContent = `Running in the Larkmoor desktop app${version}`;
  badge.hidden = false;
  const hint = one("[data-palette-hint]");
  if (hint) {
    hint.textContent = "Press Super+K anywhere for the command palette.";
  }
}
