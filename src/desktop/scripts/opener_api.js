// The `opener` member of window.__SHELL__: URLs and files handed to the system's
// default programs, and files shown in their folder.
;(function () {
  'use strict'
  if (!('__SHELL__' in window)) {
    return
  }
  const core = window.__SHELL__.core

  async function openUrl(url, withProgram) {
    await core.invoke('plugin:opener|open_url', { url, with: withProgram })
  }

  async function openPath(path, withProgram) {
    await core.invoke('plugin:opener|open_path', { path, with: withProgram })
  }

  async function revealItemInDir(paths) {
    return core.invoke('plugin:opener|reveal_item_in_dir', {
      paths: typeof paths === 'string' ? [paths] : paths
    })
  }

  const __SHELL_PLUGIN_OPENER__ = Object.freeze({ openUrl, openPath, revealItemInDir })
  Object.defineProperty(window.__SHELL__, 'opener', { value: __SHELL_PLUGIN_OPENER__ })
})()
