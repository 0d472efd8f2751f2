// The feature grid fades in card by card.
import { all } from "./dom.js";
import { revealOnScroll } from "./reveal.js";
import { prefersReducedMotion } from "./motion.js";

export function init(section) {
  if (prefersReducedMotion()) {
    return;
  }
  revealOnScroll(all(".feature-grid li, .feature-shots img", section));
}
