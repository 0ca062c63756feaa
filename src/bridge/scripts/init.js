(function () {
  'use strict'
  Object.defineProperty(window, 'isShell', { value: true })
  if (window.__SHELL_INTERNALS__ === undefined) {
    Object.defineProperty(window, '__SHELL_INTERNALS__', { value: { plugins: {} } })
  }
})()
