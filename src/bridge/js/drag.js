// Window-drag regions: a press on an element marked data-shell-drag-region moves the window; a double
// click on one toggles the maximised state. On macOS the toggle comes with the release, and only if the
// pointer did not move in between; elsewhere the second press toggles at once, as title bars there do.
;(function () {
  const toggleOnRelease = __TEMPLATE_os_name__ === 'macos'
  const attribute = 'data-shell-drag-region'
  const clickableTags = new Set(['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY'])
  const clickableRoles = new Set(['button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option'])
  let doublePressX = 0
  let doublePressY = 0

  function isClickable(element) {
    if (clickableTags.has(element.tagName)) {
      return true
    }
    if (element.hasAttribute('contenteditable') && element.getAttribute('contenteditable') !== 'false') {
      return true
    }
    if (element.hasAttribute('tabindex') && element.getAttribute('tabindex') !== '-1') {
      return true
    }
    return clickableRoles.has(element.getAttribute('role'))
  }

  function isDragRegion(event) {
    const path = event.composedPath()
    const innermost = path[0]
    for (const element of path) {
      if (!(element instanceof HTMLElement)) {
        continue
      }
      const value = element.getAttribute(attribute)
      if (value === null) {
        if (isClickable(element)) {
          return false
        }
        continue
      }
      if (value === 'false') {
        return false
      }
      if (value === 'deep') {
        return true
      }
      if (value === '' || value === 'true') {
        return element === innermost
      }
    }
    return false
  }

  const invoke = (command) => window.__SHELL_INTERNALS__.invoke(command)

  document.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2) || !isDragRegion(event)) {
      return
    }
    if (event.detail === 2 && toggleOnRelease) {
      // The toggle waits for the release, so that a double click that turns into a move does nothing.
      doublePressX = event.clientX
      doublePressY = event.clientY
      return
    }
    event.preventDefault()
    event.stopImmediatePropagation()
    invoke(event.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging')
  })

  if (toggleOnRelease) {
    document.addEventListener('mouseup', (event) => {
      if (event.button === 0 && event.detail === 2 && event.clientX === doublePressX &&
          event.clientY === doublePressY && isDragRegion(event)) {
        invoke('plugin:window|internal_toggle_maximize')
      }
    })
  }
})()
