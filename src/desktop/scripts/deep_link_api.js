// The `deepLink` member of window.__SHELL__: the link the program was started with,
// the scheme's registration, and new links as they are announced.
;(function () {
  'use strict'
  if (!('__SHELL__' in window)) {
    return
  }
  const shell = window.__SHELL__
  const core = shell.core

  async function getCurrent() {
    return core.invoke('plugin:deep-link|get_current')
  }

  async function isRegistered(protocol) {
    return core.invoke('plugin:deep-link|is_registered', { protocol })
  }

  async function register(protocol) {
    return core.invoke('plugin:deep-link|register', { protocol })
  }

  async function unregister(protocol) {
    return core.invoke('plugin:deep-link|unregister', { protocol })
  }

  // Resolves to the function that removes the listener.
  async function onOpenUrl(handler) {
    return shell.event.listen('deep-link://new-url', (event) => handler(event.payload), {
      target: { kind: 'Any' }
    })
  }

  Object.defineProperty(shell, 'deepLink', {
    value: Object.freeze({ getCurrent, isRegistered, register, unregister, onOpenUrl })
  })
})()
