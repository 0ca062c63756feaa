// Web views by label: a Webview's methods invoke the `webview` commands with the
// web view's label; positions and sizes come back in physical pixels, relative to
// the window.
;(function () {
  const { invoke } = __SHELL_IIFE__.core
  const { PhysicalPosition, PhysicalSize, Size, Position } = __SHELL_IIFE__.dpi
  const { Window, getCurrentWindow } = __SHELL_IIFE__.window
  const events = __SHELL_IIFE__.event

  const command = (name, args) => invoke(`plugin:webview|${name}`, args)
  const asSize = (size) => (size instanceof Size ? size : new Size(size))
  const asPosition = (position) => (position instanceof Position ? position : new Position(position))
  const metadata = () => window.__SHELL_INTERNALS__.metadata

  // What a web view and a window holding one both have; `kind` names the event
  // target the object listens as.
  const webviewMethods = {
    async position() {
      return new PhysicalPosition(await command('webview_position', { label: this.label }))
    },
    async size() {
      return new PhysicalSize(await command('webview_size', { label: this.label }))
    },
    close() {
      return command('webview_close', { label: this.label })
    },
    setSize(size) {
      return command('set_webview_size', { label: this.label, value: asSize(size) })
    },
    setPosition(position) {
      return command('set_webview_position', { label: this.label, value: asPosition(position) })
    },
    setFocus() {
      return command('set_webview_focus', { label: this.label })
    },
    setAutoResize(autoResize) {
      return command('set_webview_auto_resize', { label: this.label, value: autoResize })
    },
    hide() {
      return command('webview_hide', { label: this.label })
    },
    show() {
      return command('webview_show', { label: this.label })
    },
    setZoom(scaleFactor) {
      return command('set_webview_zoom', { label: this.label, value: scaleFactor })
    },
    reparent(window) {
      return command('reparent', { label: this.label, window: typeof window === 'string' ? window : window.label })
    },
    clearAllBrowsingData() {
      return command('clear_all_browsing_data', { label: this.label })
    },
    setBackgroundColor(color) {
      return command('set_webview_background_color', { label: this.label, color })
    },
    print() {
      return command('print', { label: this.label })
    }
  }

  class Webview {
    // A Webview for an existing web view is made with { skip: true }; any other
    // asks for a new web view in `window`.
    constructor(window, label, options = {}) {
      this.window = window
      this.label = label
      this.listeners = Object.create(null)
      if (!options.skip) {
        command('create_webview', { windowLabel: window.label, options: { ...options, label } })
          .then(() => this.emit('shell://created'))
          .catch((error) => this.emit('shell://error', error))
      }
    }

    static async getByLabel(label) {
      return (await getAllWebviews()).find((webview) => webview.label === label) ?? null
    }
    static getCurrent() {
      return getCurrentWebview()
    }
    static getAll() {
      return getAllWebviews()
    }

    async listen(event, handler) {
      if (Window.prototype._handleLocal.call(this, event, handler)) {
        return () => this.listeners[event].splice(this.listeners[event].indexOf(handler), 1)
      }
      return events.listen(event, handler, { target: { kind: 'Webview', label: this.label } })
    }
    async once(event, handler) {
      if (Window.prototype._handleLocal.call(this, event, handler)) {
        return () => this.listeners[event].splice(this.listeners[event].indexOf(handler), 1)
      }
      return events.once(event, handler, { target: { kind: 'Webview', label: this.label } })
    }
    async emit(event, payload) {
      if (Window.prototype._emitLocal.call(this, event, payload)) return
      return events.emit(event, payload)
    }
    async emitTo(target, event, payload) {
      if (Window.prototype._emitLocal.call(this, event, payload)) return
      return events.emitTo(target, event, payload)
    }
  }
  Object.assign(Webview.prototype, webviewMethods)

  function getCurrentWebview() {
    return new Webview(getCurrentWindow(), metadata().currentWebview.label, { skip: true })
  }

  async function getAllWebviews() {
    const all = await command('get_all_webviews', { label: metadata().currentWebview.label })
    return all.map(
      ({ label, windowLabel }) => new Webview(new Window(windowLabel, { skip: true }), label, { skip: true })
    )
  }

  __SHELL_IIFE__.webview = { Webview, getCurrentWebview, getAllWebviews, webviewMethods }
})()
