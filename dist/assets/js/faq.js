// Questions open one at a time, so the list stays short enough to scan.
import { all } from "./dom.js";

export function init(section) {
  const items = all("details", section);
  for (const item of items) {
    item.addEventListener("toggle", () => {
      if (!item.open) {
        return;
      }
      for (const other of items) {
        if (other !== item) {
          other.open = false;
        }
      }
    });
  }
}
