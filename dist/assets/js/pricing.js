// The pricing calculator: one price per active crew member, with a volume step above fifty.
import { one } from "./dom.js";
import { formatEuros, plural } from "./format.js";

const PRICE_PER_MEMBER = 14;
const VOLUME_PRICE_PER_MEMBER = 11;
const VOLUME_FROM = 51;

export function monthlyPrice(members) {
  const standard = Math.min(members, VOLUME_FROM - 1);
  const volume = Math.max(0, members - standard);
  return standard * PRICE_PER_MEMBER + volume * VOLUME_PRICE_PER_MEMBER;
}

export function init(section) {
  const form = one("[data-pricing]", section);
  const input = one("input[type=range]", section);
  const output = one("[data-pricing-total]", section);
  if (!form || !input || !output) {
    return;
  }
  const update = () => {
    const members = Number(input.value);
    output.textContent = `${plural(members, "crew member", "crew members")}: ${formatEuros(monthlyPrice(members))} a month`;
  };
  input.addEventListener("input", update);
  form.addEventListener("submit", (event) => event.preventDefault());
  update();
}
