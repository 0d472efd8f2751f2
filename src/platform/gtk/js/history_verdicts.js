// Tells the shell, after the page's own listeners, whether the page kept a back or forward press for itself.
// Runs in a world of the shell's own in every frame (a key goes to the focused frame's document only, and a
// button to the document under the pointer), before any of the page's scripts.
(() => {
  'use strict'
  const post = (what) => window.webkit.messageHandlers.larkmoorHistoryKeys.postMessage(what)
  // A page keeps the press with preventDefault() in any listener of any phase; by the next task every one of
  // them has run, whichever the page added first or stopped propagation in.
  const afterPage = (event, press) =>
    setTimeout(() => post(`${press}:${event.defaultPrevented ? 'kept' : 'left'}`), 0)

  addEventListener('keydown', (event) => {
    if (!event.isTrusted || !event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return
    if (event.key === 'ArrowLeft') afterPage(event, 'back')
    else if (event.key === 'ArrowRight') afterPage(event, 'forward')
  }, true)

  // The engine numbers neither of the mouse's back and forward buttons for the page: their mouse events come
  // with `which` 0, which no other button gives. As in browsers, the release is the one a page prevents.
  addEventListener('mouseup', (event) => {
    if (event.isTrusted && event.which === 0) afterPage(event, 'button')
  }, true)
})()
