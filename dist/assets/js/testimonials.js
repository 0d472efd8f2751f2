// Rotates the customer quote every few seconds, pausing while the pointer or focus is on it.
import { one } from "./dom.js";
import { prefersReducedMotion } from "./motion.js";
import { quotes } from "./quotes.js";

const INTERVAL_MS = 7000;

export function init(section) {
  const block = one("[data-testimonials]", section);
  if (!block || prefersReducedMotion()) {
    return;
  }
  const text = one("p", block);
  const footer = one("footer", block);
  let index = 0;
  let paused = false;
  block.addEventListener("mouseenter", () => (paused = true));
  block.addEventListener("mouseleave", () => (paused = false));
  block.addEventListener("focusin", () => (paused = true));
  block.addEventListener("focusout", () => (paused = false));
  window.setInterval(() => {
    if (paused || document.hidden) {
      return;
    }
    index = (index + 1) % quotes.length;
    const quote = quotes[index];
    text.textContent = `"${quote.text}"`;
    footer.lastChild.textContent = ` ${quote.who}`;
    footer.querySelector("img").src = quote.photo;
  }, INTERVAL_MS);
}
