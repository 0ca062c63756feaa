// The `mocks` namespace of window.__SHELL__: stand-ins for the native side, for
// testing page code where no program answers (a browser or a test runner). Each
// mock replaces members of window.__SHELL_INTERNALS__, creating that object when
// it is missing; clearMocks removes what the mocks put there. In a page of the
// program itself the real members cannot be replaced, and a mock throws.
;(function () {
  const mocked = new Set()

  function internals() {
    if (window.__SHELL_INTERNALS__ === undefined) {
      window.__SHELL_INTERNALS__ = { plugins: {} }
    }
    return window.__SHELL_INTERNALS__
  }

  function put(name, value) {
    Object.defineProperty(internals(), name, { value, writable: true, configurable: true })
    mocked.add(name)
  }

  // Every invocation goes to handler(cmd, payload, options); its return value (or
  // the promise it returns) settles the call, and what it throws rejects it.
  // Callbacks and channels work as in the program.
  function mockIPC(handler) {
    const callbacks = new Map()
    let nextId = 1
    function transformCallback(callback, once = false) {
      const id = nextId++
      callbacks.set(id, (data) => {
        if (once) callbacks.delete(id)
        return callback && callback(data)
      })
      return id
    }
    put('callbacks', callbacks)
    put('transformCallback', transformCallback)
    put('unregisterCallback', (id) => callbacks.delete(id))
    put('runCallback', (id, data) => {
      const callback = callbacks.get(id)
      if (callback) callback(data)
      else console.warn(`[SHELL] Couldn't find callback id ${id}.`)
    })
    put('invoke', async (cmd, payload = {}, options) => handler(cmd, payload, options))
  }

  // The page believes it runs in the window and web view labelled `current`. The
  // other labels are accepted for callers that name them; they change nothing.
  function mockWindows(current, ..._additionalWindows) {
    put('metadata', {
      currentWindow: { label: current },
      currentWebview: { windowLabel: current, label: current }
    })
  }

  // convertFileSrc with the address form of one platform ('windows' or any other).
  function mockConvertFileSrc(osName) {
    put('convertFileSrc', (filePath, protocol = 'asset') => {
      const path = encodeURIComponent(filePath)
      return osName === 'windows' ? `http://${protocol}.localhost/${path}` : `${protocol}://localhost/${path}`
    })
  }

  function clearMocks() {
    const target = window.__SHELL_INTERNALS__
    if (target !== undefined) {
      for (const name of mocked) delete target[name]
    }
    mocked.clear()
  }

  __SHELL_IIFE__.mocks = { mockIPC, mockWindows, mockConvertFileSrc, clearMocks }
})()
