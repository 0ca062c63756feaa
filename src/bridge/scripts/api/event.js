// Page events: listen to native and page emits, emit to everyone or to a target.
// A target is an object { kind, label } or a label string, which means any window
// or web view of that label.
;(function () {
  const core = __SHELL_IIFE__.core

  function toTarget(target) {
    return typeof target === 'string' ? { kind: 'AnyLabel', label: target } : target
  }

  async function unlisten(event, eventId) {
    window.__SHELL_EVENT_PLUGIN_INTERNALS__.unregisterListener(event, eventId)
    await core.invoke('plugin:event|unlisten', { event, eventId })
  }

  async function listen(event, handler, options) {
    const target =
      typeof options?.target === 'string' || (typeof options?.target === 'object' && options.target !== null)
        ? toTarget(options.target)
        : { kind: 'Any' }
    const eventId = await core.invoke('plugin:event|listen', {
      event,
      target,
      handler: core.transformCallback(handler, false)
    })
    return async () => unlisten(event, eventId)
  }

  async function once(event, handler, options) {
    return listen(
      event,
      (eventData) => {
        void unlisten(event, eventData.id)
        handler(eventData)
      },
      options
    )
  }

  async function emit(event, payload) {
    await core.invoke('plugin:event|emit', { event, payload })
  }

  async function emitTo(target, event, payload) {
    await core.invoke('plugin:event|emit_to', { target: toTarget(target), event, payload })
  }

  __SHELL_IIFE__.event = { listen, once, emit, emitTo }
})()
