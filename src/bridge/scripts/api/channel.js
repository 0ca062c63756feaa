// An ordered stream of messages from a native command. The page passes the
// channel as a command argument (it serialises as `__CHANNEL__:<id>`); the native
// side calls the channel's callback with { message, index } for each message and
// { end: true, index } once, where the end's index is the number of messages.
// Messages can arrive out of order (large ones are fetched separately), so they
// are handed to `onmessage` by index, and the callback stays registered until
// every message before the end has been delivered.
;(function () {
  const core = __SHELL_IIFE__.core

  class Channel {
    #onmessage = () => {}
    #nextIndex = 0
    #early = new Map()
    #endIndex = undefined

    constructor(onmessage) {
      this.id = core.transformCallback((response) => this.#receive(response), false)
      if (onmessage) {
        this.#onmessage = onmessage
      }
    }

    #receive(response) {
      if ('end' in response) {
        if (response.index === this.#nextIndex) {
          this.#close()
        } else {
          this.#endIndex = response.index
        }
        return
      }
      if (response.index !== this.#nextIndex) {
        this.#early.set(response.index, response.message)
        return
      }
      this.#deliver(response.message)
      while (this.#early.has(this.#nextIndex)) {
        const message = this.#early.get(this.#nextIndex)
        this.#early.delete(this.#nextIndex)
        this.#deliver(message)
      }
      if (this.#nextIndex === this.#endIndex) {
        this.#close()
      }
    }

    #deliver(message) {
      this.#nextIndex += 1
      this.#onmessage(message)
    }

    #close() {
      window.__SHELL_INTERNALS__.unregisterCallback(this.id)
    }

    set onmessage(handler) {
      this.#onmessage = handler
    }

    get onmessage() {
      return this.#onmessage
    }

    ['__SHELL_TO_IPC_KEY__']() {
      return `__CHANNEL__:${this.id}`
    }

    toJSON() {
      return this['__SHELL_TO_IPC_KEY__']()
    }
  }

  core.Channel = Channel
})()
