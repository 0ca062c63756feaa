// The `core` namespace of window.__SHELL__.
__SHELL_IIFE__.core = (function () {
  'use strict'
  const internals = window.__SHELL_INTERNALS__
  const SERIALIZE_TO_IPC_FN = '__SHELL_TO_IPC_KEY__'

  function invoke(cmd, args = {}, options) {
    return internals.invoke(cmd, args, options)
  }

  function transformCallback(callback, once = false) {
    return internals.transformCallback(callback, once)
  }

  function convertFileSrc(filePath, protocol = 'asset') {
    return internals.convertFileSrc(filePath, protocol)
  }

  function isShell() {
    return !!(window.isShell || window.__SHELL_INTERNALS__)
  }

  // A native object held in the calling web view's resource table.
  class Resource {
    #rid
    constructor(rid) {
      this.#rid = rid
    }
    get rid() {
      return this.#rid
    }
    async close() {
      return invoke('plugin:resources|close', { rid: this.rid })
    }
  }

  function checkPermissions(plugin) {
    return invoke(`plugin:${plugin}|check_permissions`)
  }

  function requestPermissions(plugin) {
    return invoke(`plugin:${plugin}|request_permissions`)
  }

  return {
    invoke,
    transformCallback,
    convertFileSrc,
    isShell,
    Resource,
    SERIALIZE_TO_IPC_FN,
    checkPermissions,
    requestPermissions
  }
})()
