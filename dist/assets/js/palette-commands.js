// The commands the palette offers on the marketing site.
import { toggleTheme } from "./theme.js";

function go(target) {
  return () => {
    window.location.assign(target);
  };
}

export const commands = [
  { title: "Go to features", hint: "G F", run: go("/#features") },
  { title: "Go to pricing", hint: "G P", run: go("/#pricing") },
  { title: "Read the Harbour Freight case study", hint: "", run: go("/case-studies/harbour-freight.html") },
  { title: "Read the Northwind Clinics case study", hint: "", run: go("/case-studies/northwind-clinics.html") },
  { title: "Read the Tallow & Finch case study", hint: "", run: go("/case-studies/tallow-and-finch.html") },
  { title: "Meet Pelto, the assistant", hint: "", run: go("/pelto/") },
  { title: "Switch colour theme", hint: "T", run: toggleTheme },
];
