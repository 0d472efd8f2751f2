window.addEventListener('click', function (e) {
  if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) {
    return
  }
  var a = e.composedPath().find(function (node) {
    return String(node.nodeName).toUpperCase() === 'A'
  })
  if (!a || a.href === '' || (a.target !== '_blank' && !e.ctrlKey && !e.shiftKey)) {
    return
  }
  var url = new URL(a.href)
  if (['http:', 'https:', 'mailto:', 'tel:'].includes(url.protocol)) {
    e.preventDefault()
    window.__SHELL_INTERNALS__.invoke('plugin:opener|open_url', { url: url })
  }
})
