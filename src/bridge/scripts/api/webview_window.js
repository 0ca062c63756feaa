// A window and the one web view that fills it, under one label: the methods of
// both, with the window's where they share a name (setSize, setPosition, show,
// hide, close, setFocus, setBackgroundColor), since the web view follows its window.
;(function () {
  const { invoke } = __SHELL_IIFE__.core
  const { Window } = __SHELL_IIFE__.window
  const { webviewMethods } = __SHELL_IIFE__.webview
  const metadata = () => window.__SHELL_INTERNALS__.metadata

  class WebviewWindow extends Window {
    constructor(label, options = {}) {
      super(label, { skip: true })
      this.window = this
      if (!options.skip) {
        invoke('plugin:webview|create_webview_window', { options: { ...options, label } })
          .then(() => this.emit('shell://created'))
          .catch((error) => this.emit('shell://error', error))
      }
    }

    static async getByLabel(label) {
      return (await getAllWebviewWindows()).find((webview) => webview.label === label) ?? null
    }
    static getCurrent() {
      return getCurrentWebviewWindow()
    }
    static getAll() {
      return getAllWebviewWindows()
    }

    _targetKind() {
      return 'WebviewWindow'
    }
  }
  for (const [name, method] of Object.entries(webviewMethods)) {
    if (!(name in WebviewWindow.prototype)) {
      Object.defineProperty(WebviewWindow.prototype, name, { value: method, writable: true, configurable: true })
    }
  }

  function getCurrentWebviewWindow() {
    return new WebviewWindow(metadata().currentWebview.label, { skip: true })
  }

  async function getAllWebviewWindows() {
    const all = await invoke('plugin:webview|get_all_webviews', { label: metadata().currentWebview.label })
    return all.map(({ label }) => new WebviewWindow(label, { skip: true }))
  }

  __SHELL_IIFE__.webviewWindow = { WebviewWindow, getCurrentWebviewWindow, getAllWebviewWindows }
})()
