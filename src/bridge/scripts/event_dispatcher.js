// Delivers one emitted event to the listeners the native side selected. The
// registry maps event name -> listener id -> { target, handlerId }; it is created
// by the listen scripts, so it may not exist yet.
Object.defineProperty(window, '__internal_unstable_listeners_function_id__', {
  value: Object.freeze(function (eventData, ids) {
    const registry = window['__internal_unstable_listeners_object_id__']
    if (!registry) {
      return
    }
    const listeners = registry[eventData.event]
    if (!listeners) {
      return
    }
    for (const id of ids) {
      const listener = listeners[id]
      if (listener) {
        eventData.id = id
        window.__SHELL_INTERNALS__.runCallback(listener.handlerId, eventData)
      }
    }
  })
})
