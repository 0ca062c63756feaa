Object.defineProperty(window, '__SHELL_EVENT_PLUGIN_INTERNALS__', {
  value: Object.freeze({
    // Forgets the page handler of one listener. Its entry stays in the registry
    // (the dispatcher then finds no callback for it); the native side is told
    // separately by `plugin:event|unlisten`.
    unregisterListener: function (event, eventId) {
      const registry = window['__internal_unstable_listeners_object_id__']
      const listeners = registry ? registry[event] : undefined
      const listener = listeners ? listeners[eventId] : undefined
      if (listener) {
        window.__SHELL_INTERNALS__.unregisterCallback(listener.handlerId)
      }
    }
  })
})
