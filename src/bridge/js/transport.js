// The transport: sends one command message to the native side. The first choice is a POST to the "ipc"
// scheme; the first time a POST cannot be sent at all (a page policy blocks the scheme, say) the page
// switches for good to the message handler. The invoke key lives only in this closure.
//
// This script runs before any script of the page, so everything the key passes through is taken now, while
// it is still the engine's own: a page that later replaces fetch, JSON.stringify, a prototype's method or
// the message handler must never be handed the key. The key only ever meets primitive concatenation, objects
// without a prototype and functions captured here.
;(function () {
  const invokeKey = __TEMPLATE_invoke_key__
  const fetchRequest = window.fetch
  const HeadersOf = window.Headers
  const stringify = JSON.stringify
  const bytesFrom = Uint8Array.from.bind(Uint8Array)
  const hasOwn = Object.hasOwn
  const isArray = Array.isArray
  const isInteger = Number.isInteger
  const isView = ArrayBuffer.isView
  const messageHandler = window.webkit.messageHandlers.ipc
  const postToHandler = messageHandler.postMessage.bind(messageHandler)
  const headerEntries = Function.prototype.call.bind(HeadersOf.prototype.entries)
  const keyText = stringify(invokeKey)
  let customProtocolIpcFailed = false

  function replacer(_key, value) {
    if (value === null || typeof value !== 'object') {
      return value
    }
    if (value instanceof Map) {
      return Object.fromEntries(value.entries())
    }
    if (value instanceof Uint8Array) {
      return Array.from(value)
    }
    if (value instanceof ArrayBuffer) {
      return Array.from(new Uint8Array(value))
    }
    if (hasOwn(value, '__SHELL_TO_IPC_KEY__')) {
      return value.__SHELL_TO_IPC_KEY__()
    }
    return value
  }

  function isByteArray(payload) {
    if (!isArray(payload)) {
      return false
    }
    for (let i = 0; i < payload.length; ++i) {
      const entry = payload[i]
      if (!isInteger(entry) || entry < 0 || entry > 255) {
        return false
      }
    }
    return true
  }

  function encodePayload(payload) {
    if (payload instanceof ArrayBuffer || isView(payload)) {
      return { contentType: 'application/octet-stream', data: payload }
    }
    if (isByteArray(payload)) {
      // An array of byte values is sent as those bytes, not as the text fetch would make of it. Any other
      // array goes as JSON: Uint8Array.from would quietly turn 256 or 'a' into other numbers.
      return { contentType: 'application/octet-stream', data: bytesFrom(payload) }
    }
    return { contentType: 'application/json', data: stringify(payload, replacer) }
  }

  // The message text, put together around the key: the caller's parts are turned into JSON on their own.
  function sendByMessage(message) {
    const { cmd, callback, error, payload, options } = message
    const caller = stringify({ ...options, customProtocolIpcBlocked: customProtocolIpcFailed }, replacer)
    // No payload is an empty object here too, as it is for an empty body on the scheme.
    const body = payload === undefined ? '{}' : stringify(payload, replacer)
    postToHandler(
      '{"cmd":' + stringify(cmd) + ',"callback":' + stringify(callback) + ',"error":' + stringify(error) +
        ',"options":' + caller + ',"payload":' + (body === undefined ? 'null' : body) +
        ',"__SHELL_INVOKE_KEY__":' + keyText + '}'
    )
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

  // The request's headers as a record without a prototype: the caller's first (through the engine's own
  // Headers, which gives lower-case names), then the bridge's, which replace any the caller gave.
  function requestHeaders(given, contentType, callback, error) {
    const record = Object.create(null)
    if (given) {
      for (const [name, value] of headerEntries(new HeadersOf(given))) {
        record[name] = value
      }
    }
    record['content-type'] = contentType
    record['shell-callback'] = '' + callback
    record['shell-error'] = '' + error
    record['shell-invoke-key'] = invokeKey
    return record
  }

  function sendByProtocol(message) {
    const { cmd, callback, error, payload, options } = message
    const { contentType, data } = encodePayload(payload)
    const init = Object.create(null)
    init.method = 'POST'
    init.body = data
    init.headers = requestHeaders(options && options.headers, contentType, callback, error)
    const internals = window.__SHELL_INTERNALS__
    fetchRequest(internals.convertFileSrc(cmd, 'ipc'), init).then(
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
