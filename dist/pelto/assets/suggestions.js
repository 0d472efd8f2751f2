// Suggestion chips under the Pelto demo: choosing one shows what Pelto would answer.
import { all, one } from "/assets/js/dom.js";

const answers = {
  overdue: "Seven overdue services, oldest first, with the crews that can take them.",
  quote: "A draft quote from last year's prices and this week's parts list, ready for the owner to approve.",
  week: "Next week is 86% booked; Thursday afternoon has room for four more visits.",
};

export function init(container) {
  const answer = one("[data-suggestion-answer]", container);
  for (const chip of all("button[data-suggestion]", container)) {
    chip.addEventListener("click", () => {
      const text = answers[chip.dataset.suggestion];
      if (answer && text) {
        answer.textContent = text;
        answer.hidden = false;
      }
    });
  }
}
