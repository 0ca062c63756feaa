;(function () {
  'use strict'
  const internals = window.__SHELL_INTERNALS__
  const pattern = internals.__SHELL_PATTERN__.pattern
  const isolationOrigin = __TEMPLATE_isolation_origin__
  void isolationOrigin

  Object.defineProperty(internals, 'ipc', {
    value: Object.freeze(function (message) {
      switch (pattern) {
        case 'brownfield':
          internals.postMessage(message)
          break
        default:
          break
      }
    })
  })
})()
