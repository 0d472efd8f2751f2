// Entry of the Larkmoor site: wires the behaviour every page shares, then loads each section's module
// only when the section scrolls into view, so the first paint waits for nothing but this file.
import { all, onReady } from "./dom.js";
import { initTheme } from "./theme.js";
import { showShellBadge } from "./shell-badge.js";
import { initPalette } from "./palette.js";
import { whenVisible } from "./reveal.js";

const sectionModules = {
  features: () => import("./features.js"),
  customers: () => import("./testimonials.js"),
  pricing: () => import("./pricing.js"),
  faq: () => import("./faq.js"),
  "case-study": () => import("./case-study.js"),
};

function loadSection(section) {
  const load = sectionModules[section.dataset.module];
  if (!load) {
    return;
  }
  whenVisible(section, () =>
    load()
      .then((module) => module.init(section))
      .catch((error) => console.warn(`larkmoor: section ${section.dataset.module} failed`, error)),
  );
}

export function start(page) {
  onReady(() => {
    initTheme();
    showShellBadge();
    initPalette();
    all("[data-module]").forEach(loadSection);
    document.documentElement.dataset.ready = page;
  });
}
