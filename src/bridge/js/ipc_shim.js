// window.ipc.postMessage: the message transport, a one-line shim over the engine's message handler, taken
// before any page script could replace window.webkit.
;(function () {
  const handler = window.webkit.messageHandlers.ipc
  const post = handler.postMessage.bind(handler)
  Object.defineProperty(window, 'ipc', { value: Object.freeze({ postMessage: (message) => post(message) }) })
})()
