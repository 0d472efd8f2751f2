// Number and money formatting in the page's language.

const language = document.documentElement.lang || "en";

export function formatCount(value) {
  return new Intl.NumberFormat(language).format(value);
}

export function formatEuros(value) {
  return new Intl.NumberFormat(language, { style: "currency", currency: "EUR", maximumFractionDigits: 0 }).format(
    value,
  );
}

export function plural(count, one, many) {
  return `${formatCount(count)} ${count === 1 ? one : many}`;
}
