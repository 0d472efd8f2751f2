// A small command palette: opens on Ctrl+K (Command+K on a Mac) and on the desktop shell's
// "halvex:command-palette" event, and loads its command list on first use.
import { element } from "./dom.js";

let dialog = null;

async function buildDialog() {
  const { commands } = await import("./palette-commands.js");
  const stylesheet = element("link", { rel: "stylesheet", href: "/assets/css/palette.css?v=0.1.0" });
  document.head.append(stylesheet);
  const input = element("input", { type: "search", placeholder: "Type a command", "aria-label": "Command" });
  const list = element("ul", { className: "palette-list", role: "listbox" });
  const render = () => {
    const query = input.value.trim().toLowerCase();
    const matches = commands.filter((command) => command.title.toLowerCase().includes(query));
    list.replaceChildren(
      ...matches.map((command) =>
        element("li", { role: "option", onClick: () => run(command) }, command.title, element("kbd", {}, command.hint)),
      ),
    );
  };
  const run = (command) => {
    close();
    command.run();
  };
  input.addEventListener("input", render);
  input.addEventListener("keydown", (event) => {
    if (event.key === "Enter") {
      const first = commands.find((command) => command.title.toLowerCase().includes(input.value.trim().toLowerCase()));
      if (first) {
        run(first);
      }
    }
  });
  const node = element("dialog", { className: "palette", "aria-label": "Command palette" }, input, list);
  node.addEventListener("close", () => (input.value = ""));
  document.body.append(node);
  render();
  return { node, input, render };
}

function close() {
  if (dialog && dialog.node.open) {
    dialog.node.close();
  }
}

export async function openPalette() {
  dialog ??= await buildDialog();
  if (!dialog.node.open) {
    dialog.node.showModal();
  }
  dialog.render();
  dialog.input.focus();
}

export function initPalette() {
  window.addEventListener("halvex:command-palette", () => openPalette());
  document.addEventListener("keydown", (event) => {
    if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "k") {
      event.preventDefault();
      openPalette();
    }
  });
}
