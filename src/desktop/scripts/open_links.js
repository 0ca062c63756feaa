// Links meant to leave the program (a new window, or a Ctrl- or Shift-click) on
// web, mail and telephone addresses go to the system's default handler; every
// other click is the web view's.
;(function () {
  'use strict'
  const outside = ['http:', 'https:', 'mailto:', 'tel:']

  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) {
      return
    }
    const anchor = event
      .composedPath()
      .find((node) => node instanceof Element && node.nodeName.toUpperCase() === 'A')
    if (!anchor || !anchor.href) {
      return
    }
    if (!(anchor.target === '_blank' || event.ctrlKey || event.shiftKey)) {
      return
    }
    let url
    try {
      url = new URL(anchor.href)
    } catch (_) {
      return
    }
    if (!outside.includes(url.protocol)) {
      return
    }
    event.preventDefault()
    window.__SHELL_INTERNALS__.invoke('plugin:opener|open_url', { url })
  })
})()
