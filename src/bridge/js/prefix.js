// Runs first in every page: marks the page as hosted by the shell and creates the internals object the
// bridge scripts fill in. A page that already has one (a script ran twice) keeps it.
Object.defineProperty(window, 'isShell', { value: true })
if (!('__SHELL_INTERNALS__' in window)) {
  Object.defineProperty(window, '__SHELL_INTERNALS__', { value: { plugins: {} } })
}
