// window.ipc.postMessage: the message transport, a one-line shim over the engine's message handler.
Object.defineProperty(window, 'ipc', { value: Object.freeze({ postMessage: (message) => window.webkit.messageHandlers.ipc.postMessage(message) }) })
