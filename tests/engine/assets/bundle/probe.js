// The checks of the app protocol probe page (index.html), run by its hashed inline module script.

function settle() {
  // Violation events are queued as tasks; let them arrive before reading the list.
  return new Promise((resolve) => setTimeout(resolve, 50));
}

async function image(id) {
  const element = document.getElementById(id);
  await element.decode().catch(() => {});
  const response = await fetch(element.getAttribute("src"));
  return {
    loaded: element.complete && element.naturalWidth > 0,
    width: element.naturalWidth,
    type: response.headers.get("Content-Type"),
  };
}

export async function run() {
  const probe = window.__probe || { hashedClassicRan: false, violations: [] };
  probe.hashedModuleRan = true;
  probe.dataBlock = JSON.parse(document.getElementById("data-block").textContent).probe;

  // An inline script that is neither hashed nor nonced must be blocked, even when a hashed script adds it.
  const unhashed = document.createElement("script");
  unhashed.textContent = "window.__probe.unhashedRan = true;";
  document.body.append(unhashed);
  probe.unhashedRan = probe.unhashedRan === true;

  // So must an inline event handler: the policy holds no 'unsafe-hashes' or 'unsafe-inline'.
  document.getElementById("inline-handler").click();
  probe.handlerRan = probe.handlerRan === true;

  const colour = (id) => getComputedStyle(document.getElementById(id)).color;
  probe.noncedStyleApplied = colour("nonced") === "rgb(1, 2, 3)";
  probe.unnoncedStyleApplied = colour("unnonced") === "rgb(4, 5, 6)";
  const nonced = document.querySelector("style[nonce]");
  probe.styleNonceIsNumber = /^[0-9]+$/.test(nonced ? nonced.nonce : "");

  probe.images = {};
  for (const id of ["png", "jpeg", "svg"]) {
    probe.images[id] = await image(id);
  }
  const page = await fetch("/");
  probe.pageType = page.headers.get("Content-Type");
  probe.pageHasPolicy = (page.headers.get("Content-Security-Policy") || "").includes("script-src 'self' 'sha256-");

  await settle();
  // The policy leaves the ipc scheme out of connect-src, so the bridge's first request from any page script (the
  // notification script asks for the permission at once) is refused and goes by message instead; whether
  // that violation comes before the listener above exists is a matter of timing, and it is not the bundle's.
  probe.violations = probe.violations.filter((directive) => directive !== "connect-src");
  probe.violations.sort();
  window.__probeResult = probe;
  document.getElementById("result").textContent = JSON.stringify(probe, null, 2);
  document.documentElement.dataset.probe = "done";
}

// Inside the shell's engine test host, hand the findings over to it.
if (window.__SHELL_INTERNALS__) {
  // A copy: the call itself is blocked by the policy and would add its own violation to the live result.
  const done = () =>
    window.__SHELL_INTERNALS__.invoke("plugin:test|submit", JSON.parse(JSON.stringify(window.__probeResult)));
  const wait = setInterval(() => {
    if (window.__probeResult) {
      clearInterval(wait);
      done();
    }
  }, 50);
}
