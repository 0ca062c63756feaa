// The `updater` member of window.__SHELL__: check() asks for an update and gives
// null or an Update, whose methods download, install or do both, and close.
;(function () {
  'use strict'
  if (!('__SHELL__' in window)) {
    return
  }
  const core = window.__SHELL__.core

  // Any header collection (Headers, a record, an array or Map of pairs) as the
  // array of [name, value] pairs the commands take.
  function headerPairs(headers) {
    if (headers === undefined || headers === null) {
      return headers
    }
    return Array.from(new Headers(headers).entries())
  }

  function commandOptions(options) {
    const args = { ...(options ?? {}) }
    if ('headers' in args) {
      args.headers = headerPairs(args.headers)
    }
    return args
  }

  function newChannel(onEvent) {
    const channel = new core.Channel()
    if (typeof onEvent === 'function') {
      channel.onmessage = onEvent
    }
    return channel
  }

  class Update extends core.Resource {
    #downloadedBytes = undefined

    constructor(metadata) {
      super(metadata.rid)
      this.available = true
      this.currentVersion = metadata.currentVersion
      this.version = metadata.version
      this.date = metadata.date
      this.body = metadata.body
      this.rawJson = metadata.rawJson
    }

    async download(onEvent, options) {
      const rid = await core.invoke('plugin:updater|download', {
        onEvent: newChannel(onEvent),
        rid: this.rid,
        ...commandOptions(options)
      })
      this.#downloadedBytes = new core.Resource(rid)
    }

    async install() {
      if (!this.#downloadedBytes) {
        throw new Error('Update.install called before Update.download')
      }
      const bytesRid = this.#downloadedBytes.rid
      // The native side takes the bytes with the request, whatever its outcome.
      this.#downloadedBytes = undefined
      await core.invoke('plugin:updater|install', { updateRid: this.rid, bytesRid })
    }

    async downloadAndInstall(onEvent, options) {
      await core.invoke('plugin:updater|download_and_install', {
        onEvent: newChannel(onEvent),
        rid: this.rid,
        ...commandOptions(options)
      })
    }

    async close() {
      const bytes = this.#downloadedBytes
      this.#downloadedBytes = undefined
      if (bytes) {
        await bytes.close()
      }
      await super.close()
    }
  }

  async function check(options) {
    const metadata = await core.invoke('plugin:updater|check', commandOptions(options))
    return metadata ? new Update(metadata) : null
  }

  Object.defineProperty(window.__SHELL__, 'updater', {
    value: Object.freeze({ check, Update })
  })
})()
