  // Event delivery: the native side calls this with the event and the ids of the listeners it is for; each
  // listener's handler gets the same event object, its "id" set to that listener's id.
  ;(function () {
    Object.defineProperty(window, '__internal_unstable_listeners_function_id__', {
      value: (eventData, ids) => {
        const registry = window.__internal_unstable_listeners_object_id__
        const listeners = (registry && registry[eventData.event]) || {}
        for (const id of ids) {
          const listener = listeners[id]
          if (!listener) {
            continue
          }
          eventData.id = id
          window.__SHELL_INTERNALS__.runCallback(listener.handlerId, eventData)
        }
      }
    })
  })()
