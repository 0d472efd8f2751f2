// localStorage that never throws: pages on custom schemes and private windows may refuse storage, and a
// preference that cannot be kept must not break the page.

export function readSetting(name, fallback = null) {
  try {
    const value = window.localStorage.getItem(`larkmoor:${name}`);
    return value === null ? fallback : value;
  } catch {
    return fallback;
  }
}

export function writeSetting(name, value) {
  try {
    window.localStorage.setItem(`larkmoor:${name}`, value);
    return true;
  } catch {
    return false;
  }
}
