// Entry of the Pelto pages: the shared site behaviour, then the demo conversation once its panel shows.
import { one, onReady } from "/assets/js/dom.js";
import { initTheme } from "/assets/js/theme.js";
import { initPalette } from "/assets/js/palette.js";
import { whenVisible } from "/assets/js/reveal.js";

export function start(page) {
  onReady(() => {
    initTheme();
    initPalette();
    const panel = one("[data-conversation]");
    if (panel) {
      whenVisible(panel, () => import("./conversation.js").then((module) => module.play(panel)));
    }
    const suggestions = one("[data-suggestions]");
    if (suggestions) {
      import("./suggestions.js").then((module) => module.init(suggestions));
    }
    document.documentElement.dataset.ready = page;
  });
}
