// Case-study pages: a reading-progress bar and figures that count up when they come into view.
import { all, one } from "./dom.js";
import { whenVisible } from "./reveal.js";
import { formatCount } from "./format.js";
import { prefersReducedMotion } from "./motion.js";

function countUp(figure) {
  const target = Number(figure.dataset.value);
  if (!Number.isFinite(target) || prefersReducedMotion()) {
    return;
  }
  const started = performance.now();
  const duration = 900;
  const step = (now) => {
    const progress = Math.min(1, (now - started) / duration);
    figure.textContent = formatCount(Math.round(target * progress)) + (figure.dataset.suffix || "");
    if (progress < 1) {
      requestAnimationFrame(step);
    }
  };
  requestAnimationFrame(step);
}

export function init(article) {
  const bar = one("[data-progress]");
  if (bar) {
    const update = () => {
      const total = article.scrollHeight - window.innerHeight;
      bar.value = total > 0 ? Math.min(1, Math.max(0, (window.scrollY - article.offsetTop) / total)) : 1;
    };
    window.addEventListener("scroll", update, { passive: true });
    update();
  }
  for (const figure of all("[data-value]", article)) {
    whenVisible(figure, () => countUp(figure), "0px");
  }
}
