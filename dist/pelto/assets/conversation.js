// A scripted exchange with Pelto, typed out line by line, to show what asking the workspace looks like.
import { element } from "/assets/js/dom.js";
import { prefersReducedMotion } from "/assets/js/motion.js";
import { script } from "./conversation-script.js";

const PAUSE_MS = 900;

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function bubble(turn) {
  return element(
    "li",
    { className: `turn turn-${turn.from}` },
    element("span", { className: "who" }, turn.from === "pelto" ? "Pelto" : "You"),
    element("p", {}, turn.text),
  );
}

export async function play(panel) {
  const list = panel.querySelector("ol") ?? panel.appendChild(element("ol"));
  list.replaceChildren();
  for (const turn of script) {
    list.append(bubble(turn));
    if (!prefersReducedMotion()) {
      await sleep(PAUSE_MS);
    }
  }
  panel.dataset.played = "true";
}
