;(function () {
  'use strict'
  const osName = __TEMPLATE_os_name__
  const protocolScheme = __TEMPLATE_protocol_scheme__
  const internals = window.__SHELL_INTERNALS__

  const getRandomValues = window.crypto.getRandomValues.bind(window.crypto)
  const encode = encodeURIComponent
  const PromiseCtor = Promise
  const Uint32ArrayCtor = Uint32Array
  const setIntervalNative = setInterval.bind(window)
  const clearIntervalNative = clearInterval.bind(window)
  const warn = console.warn.bind(console)
  const defineProperty = Object.defineProperty

  function convertFileSrc(filePath, protocol = 'asset') {
    const path = encode(filePath)
    return osName === 'windows'
      ? `${protocolScheme}://${protocol}.localhost/${path}`
      : `${protocol}://localhost/${path}`
  }

  const callbacks = new Map()

  function unregisterCallback(id) {
    callbacks.delete(id)
  }

  function transformCallback(callback, once = false) {
    // A number already in use would hand one caller's answer to another and leave
    // the first unanswered; with thousands of calls pending a repeat is likely.
    let id
    do {
      id = getRandomValues(new Uint32ArrayCtor(1))[0]
    } while (callbacks.has(id))
    callbacks.set(id, function (data) {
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
      warn(
        `[SHELL] Couldn't find callback id ${id}. This can happen when the page was reloaded ` +
          'while the native side was still running an asynchronous operation.'
      )
    }
  }

  // Calls made before the dispatcher exists wait here, in order; one poll drains them.
  const queued = []
  let polling = false

  function invoke(cmd, payload = {}, options) {
    return new PromiseCtor(function (resolve, reject) {
      const callback = transformCallback(function (result) {
        resolve(result)
        unregisterCallback(error)
      }, true)
      const error = transformCallback(function (failure) {
        reject(failure)
        unregisterCallback(callback)
      }, true)
      const send = function () {
        internals.ipc({ cmd, callback, error, payload, options })
      }
      if (internals.ipc) {
        send()
        return
      }
      queued.push(send)
      if (!polling) {
        polling = true
        const timer = setIntervalNative(function () {
          if (!internals.ipc) {
            return
          }
          clearIntervalNative(timer)
          for (const pending of queued.splice(0)) {
            pending()
          }
        }, 50)
      }
    })
  }

  defineProperty(internals, 'convertFileSrc', { value: convertFileSrc })
  defineProperty(internals, 'transformCallback', { value: transformCallback })
  defineProperty(internals, 'unregisterCallback', { value: unregisterCallback })
  defineProperty(internals, 'runCallback', { value: runCallback })
  defineProperty(internals, 'callbacks', { value: callbacks })
  defineProperty(internals, 'invoke', { value: invoke })
})()
