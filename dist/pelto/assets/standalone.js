// The standalone Pelto preview: a single question box that answers from a fixed set of examples, with no
// account and no workspace behind it.
import { one, onReady } from "/assets/js/dom.js";

const examples = [
  { match: /overdue|late/i, reply: "In a workspace, Pelto lists what is overdue and who can take it this week." },
  { match: /quote|price/i, reply: "In a workspace, Pelto drafts the quote from your price list for the owner to approve." },
  { match: /plan|schedule|week/i, reply: "In a workspace, Pelto proposes a plan and moves visits when you say yes." },
];

onReady(() => {
  const form = one("[data-ask]");
  const reply = one("[data-reply]");
  if (!form || !reply) {
    return;
  }
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    const question = new FormData(form).get("question")?.toString() ?? "";
    const found = examples.find((example) => example.match.test(question));
    reply.textContent = found ? found.reply : "Try asking about overdue work, a quote or next week's plan.";
    reply.hidden = false;
  });
});
