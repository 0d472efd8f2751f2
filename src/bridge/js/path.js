// Path constants of this platform.
Object.defineProperty(window.__SHELL_INTERNALS__.plugins, 'path', {
  value: Object.freeze({ sep: __TEMPLATE_sep__, delimiter: __TEMPLATE_delimiter__ })
})
