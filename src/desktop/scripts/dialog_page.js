// The page's alert and confirm as native dialogs. alert does not wait for its dialog;
// confirm answers with a promise of the boolean, since the page cannot be blocked.
;(function () {
  'use strict'

  function invoke(cmd, args = {}, options) {
    return window.__SHELL_INTERNALS__.invoke(cmd, args, options)
  }

  window.alert = function (message) {
    invoke('plugin:dialog|message', { message: message.toString() })
  }

  window.confirm = async function (message) {
    return await invoke('plugin:dialog|confirm', { message: message.toString() })
  }
})()
