;(function () {
  'use strict'
  function __shellDeepFreeze(object) {
    const names = Object.getOwnPropertyNames(object)
    for (const name of names) {
      const value = object[name]
      if (value !== null && typeof value === 'object') {
        __shellDeepFreeze(value)
      }
    }
    return Object.freeze(object)
  }

  Object.defineProperty(window.__SHELL_INTERNALS__, '__SHELL_PATTERN__', {
    value: __shellDeepFreeze(__TEMPLATE_pattern__)
  })
})()
