// The page-side half of unlisten: forgets a listener's callback, natively nothing changes.
Object.defineProperty(window, '__SHELL_EVENT_PLUGIN_INTERNALS__', {
  value: Object.freeze({
    unregisterListener(event, eventId) {
      const registry = window.__internal_unstable_listeners_object_id__
      const listeners = registry && registry[event]
      const listener = listeners && listeners[eventId]
      if (listener) {
        window.__SHELL_INTERNALS__.unregisterCallback(listener.handlerId)
      }
    }
  })
})
