// The colour theme switch. The inline bootstrap in each page has already applied the saved or preferred
// theme before the first paint; this module only flips it on request.
import { all } from "./dom.js";
import { writeSetting } from "./storage.js";

function currentTheme() {
  return document.documentElement.dataset.theme === "dark" ? "dark" : "light";
}

function applyTheme(theme) {
  document.documentElement.dataset.theme = theme;
  for (const button of all("[data-theme-toggle]")) {
    button.setAttribute("aria-pressed", String(theme === "dark"));
  }
}

export function toggleTheme() {
  const next = currentTheme() === "dark" ? "light" : "dark";
  applyTheme(next);
  writeSetting("theme", next);
  return next;
}

export function initTheme() {
  applyTheme(currentTheme());
  for (const button of all("[data-theme-toggle]")) {
    button.addEventListener("click", toggleTheme);
  }
}
