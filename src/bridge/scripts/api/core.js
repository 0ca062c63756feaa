// The `core` namespace of window.__SHELL__.
__SHELL_IIFE__.core = (function () {
  'use strict'
  // Looked up at each call: the page-testing mocks replace these members later.
  const internals = () => window.__SHELL_INTERNALS__
  const SERIALIZE_TO_IPC_FN = '__SHELL_TO_IPC_KEY__'

  function invoke(cmd, args = {}, options) {
    return internals().invoke(cmd, args, options)
  }

  function transformCallback(callback, once = false) {
    return internals().transformCallback(callback, once)
  }

  function convertFileSrc(filePath, protocol = 'asset') {
    return internals().convertFileSrc(filePath, protocol)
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

  // A listener a plugin registered for one of its own events.
  class PluginListener {
    constructor(plugin, event, channelId) {
      this.plugin = plugin
      this.event = event
      this.channelId = channelId
    }

    async unregister() {
      return invoke(`plugin:${this.plugin}|remove_listener`, { event: this.event, channelId: this.channelId })
    }
  }

  // Plugins of either naming convention are asked: `register_listener` first, then
  // `registerListener` when that fails. The channel goes with a failed registration.
  async function addPluginListener(plugin, event, callback) {
    const handler = new __SHELL_IIFE__.core.Channel(callback)
    try {
      await invoke(`plugin:${plugin}|register_listener`, { event, handler })
    } catch {
      try {
        await invoke(`plugin:${plugin}|registerListener`, { event, handler })
      } catch (error) {
        internals().unregisterCallback(handler.id)
        throw error
      }
    }
    return new PluginListener(plugin, event, handler.id)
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
    PluginListener,
    addPluginListener,
    checkPermissions,
    requestPermissions
  }
})()
