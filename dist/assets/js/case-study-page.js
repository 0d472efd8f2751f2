// Entry of the case-study pages, which carry no inline script: the shared start, under the page's name.
import { start } from "./main.js";

start(document.documentElement.dataset.page || "case-study");
