// The transport: sends one command message to the native side. The first choice is a POST to the "ipc"
// scheme; the first time a POST cannot be sent at all (a page policy blocks the scheme, say) the page
// switches for good to the message handler. The invoke key lives only in this closure.
;(function () {
  const invokeKey = __TEMPLATE_invoke_key__
  let customProtocolIpcFailed = false

  function replacer(_key, value) {
    if (value instanceof Map) {
      return Object.fromEntries(value.entries())
    }
    if (value instanceof Uint8Array) {
      return Array.from(value)
    }
    if (value instanceof ArrayBuffer) {
      return Array.from(new Uint8Array(value))
    }
    if (value !== null && typeof value === 'object' && '__SHELL_TO_IPC_KEY__' in value) {
      return value.__SHELL_TO_IPC_KEY__()
    }
    return value
  }

  function encodePayload(payload) {
    if (payload instanceof ArrayBuffer || ArrayBuffer.isView(payload)) {
      return { contentType: 'application/octet-stream', data: payload }
    }
    if (Array.isArray(payload) && payload.every((entry) => Number.isInteger(entry) && entry >= 0 && entry <= 255)) {
      // An array of byte values is sent as those bytes, not as the text fetch would make of it. Any other
      // array goes as JSON: Uint8Array.from would quietly turn 256 or 'a' into other numbers.
      return { contentType: 'application/octet-stream', data: Uint8Array.from(payload) }
    }
    return { contentType: 'application/json', data: JSON.stringify(payload, replacer) }
  }

  function sendByMessage(message) {
    const { cmd, callback, error, payload, options } = message
    const envelope = {
      cmd,
      callback,
      error,
      options: { ...options, customProtocolIpcBlocked: customProtocolIpcFailed },
      // No payload is an empty object here too, as it is for an empty body on the scheme.
      payload: payload === undefined ? {} : payload,
      __SHELL_INVOKE_KEY__: invokeKey
    }
    window.ipc.postMessage(JSON.stringify(envelope, replacer))
  }

  function readBody(response) {
    const contentType = (response.headers.get('Content-Type') || '').split(',')[0]
    switch (contentType) {
      case 'application/json':
        return response.json()
      case 'text/plain':
        return response.text()
      default:
        return response.arrayBuffer()
    }
  }

  function sendByProtocol(message) {
    const { cmd, callback, error, payload, options } = message
    const { contentType, data } = encodePayload(payload)
    const headers = new Headers((options && options.headers) || {})
    headers.set('Content-Type', contentType)
    headers.set('Shell-Callback', callback)
    headers.set('Shell-Error', error)
    headers.set('Shell-Invoke-Key', invokeKey)
    const internals = window.__SHELL_INTERNALS__
    fetch(internals.convertFileSrc(cmd, 'ipc'), { method: 'POST', body: data, headers }).then(
      (response) => {
        const id = response.headers.get('Shell-Response') === 'ok' ? callback : error
        return readBody(response).then((body) => internals.runCallback(id, body))
      },
      (reason) => {
        console.warn('The ipc scheme could not be reached; commands now go through the message handler.', reason)
        customProtocolIpcFailed = true
        sendByMessage(message)
      }
    )
  }

  Object.defineProperty(window.__SHELL_INTERNALS__, 'postMessage', {
    value: (message) => (customProtocolIpcFailed ? sendByMessage(message) : sendByProtocol(message))
  })
})()
