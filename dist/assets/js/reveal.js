// Runs a callback once, the first time an element comes near the viewport. Without an
// IntersectionObserver (old engines) it runs at once.

export function whenVisible(target, callback, margin = "200px") {
  if (!("IntersectionObserver" in window)) {
    callback();
    return;
  }
  const observer = new IntersectionObserver(
    (entries) => {
      if (entries.some((entry) => entry.isIntersecting)) {
        observer.disconnect();
        callback();
      }
    },
    { rootMargin: margin },
  );
  observer.observe(target);
}

export function revealOnScroll(elements) {
  for (const item of elements) {
    item.classList.add("reveal");
    whenVisible(item, () => item.classList.add("revealed"), "0px");
  }
}
