// The main bridge script: pattern, dispatcher, and the core (callback registry, invoke, runCallback,
// convertFileSrc), then the event bridge's setup.
;(function () {
  __TEMPLATE_freeze_prototype__

  const internals = window.__SHELL_INTERNALS__
  const osName = __TEMPLATE_os_name__

  function define(name, value) {
    Object.defineProperty(internals, name, { value })
  }

  // Pattern: the descriptor, frozen all the way down so no page script can change how messages travel.
  ;(function () {
    function deepFreeze(object) {
      for (const value of Object.values(object)) {
        if (value !== null && typeof value === 'object') {
          deepFreeze(value)
        }
      }
      return Object.freeze(object)
    }
    define('__SHELL_PATTERN__', deepFreeze(__TEMPLATE_pattern__))
  })()

  // Dispatcher: with the brownfield pattern every message goes to the transport unchanged.
  ;(function () {
    const pattern = internals.__SHELL_PATTERN__.pattern
    define(
      'ipc',
      Object.freeze((message) => {
        if (pattern === 'brownfield') {
          internals.postMessage(message)
        }
      })
    )
  })()

  // Core.
  ;(function () {
    const callbacks = new Map()

    function newId() {
      return window.crypto.getRandomValues(new Uint32Array(1))[0]
    }

    function unregisterCallback(id) {
      callbacks.delete(id)
    }

    function transformCallback(callback, once) {
      const id = newId()
      callbacks.set(id, (data) => {
        if (once) {
          unregisterCallback(id)
        }
        return callback && callback(data)
      })
      return id
    }

    function runCallback(id, data) {
      const callback = callbacks.get(id)
      if (callback) {
        callback(data)
      } else {
        console.warn(
          `[Larkmoor] No callback with id ${id}; the page may have been reloaded while a native operation was still running.`
        )
      }
    }

    // Hand-overs made before the dispatcher exists wait here and go out in order once it does.
    const waiting = []
    let poll = null
    function handOver(message) {
      if (internals.ipc) {
        internals.ipc(message)
        return
      }
      waiting.push(message)
      if (poll === null) {
        poll = setInterval(() => {
          if (internals.ipc) {
            clearInterval(poll)
            poll = null
            for (const queued of waiting.splice(0)) {
              internals.ipc(queued)
            }
          }
        }, 50)
      }
    }

    function invoke(cmd, payload = {}, options) {
      return new Promise((resolve, reject) => {
        const callback = transformCallback((result) => {
          resolve(result)
          unregisterCallback(error)
        }, true)
        const error = transformCallback((reason) => {
          reject(reason)
          unregisterCallback(callback)
        }, true)
        handOver({ cmd, callback, error, payload, options })
      })
    }

    function convertFileSrc(filePath, protocol = 'asset') {
      const path = encodeURIComponent(filePath)
      return osName === 'windows' || osName === 'android'
        ? `http://${protocol}.localhost/${path}`
        : `${protocol}://localhost/${path}`
    }

    define('callbacks', callbacks)
    define('transformCallback', transformCallback)
    define('unregisterCallback', unregisterCallback)
    define('runCallback', runCallback)
    define('invoke', invoke)
    define('convertFileSrc', convertFileSrc)
  })()

  __TEMPLATE_event_init__
})()
