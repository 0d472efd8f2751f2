// window.print goes through the bridge, so the permission set decides whether a page may print.
window.print = function () {
  return window.__SHELL_INTERNALS__.invoke('plugin:webview|print')
}
