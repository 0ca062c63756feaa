// The `dialog` member of window.__SHELL__: message dialogs and file pickers. The
// functions only reshape their arguments into the plugin's commands.
;(function () {
  'use strict'
  if (!('__SHELL__' in window)) {
    return
  }
  const core = window.__SHELL__.core

  // A string in place of the options is the title.
  function optionsOf(options) {
    return typeof options === 'string' ? { title: options } : options
  }

  function text(value) {
    return value === undefined || value === null ? undefined : value.toString()
  }

  function buttonsOf(buttons) {
    if (typeof buttons === 'string') {
      return buttons
    }
    if (buttons === null || typeof buttons !== 'object') {
      return undefined
    }
    if ('ok' in buttons && 'cancel' in buttons) {
      return { OkCancelCustom: [buttons.ok, buttons.cancel] }
    }
    if ('yes' in buttons && 'no' in buttons && 'cancel' in buttons) {
      return { YesNoCancelCustom: [buttons.yes, buttons.no, buttons.cancel] }
    }
    if ('ok' in buttons) {
      return { OkCustom: buttons.ok }
    }
    return undefined
  }

  async function ask(message, options) {
    const opts = optionsOf(options)
    return core.invoke('plugin:dialog|ask', {
      message: message.toString(),
      title: text(opts?.title),
      kind: opts?.kind,
      yesButtonLabel: text(opts?.okLabel),
      noButtonLabel: text(opts?.cancelLabel)
    })
  }

  async function confirm(message, options) {
    const opts = optionsOf(options)
    return core.invoke('plugin:dialog|confirm', {
      message: message.toString(),
      title: text(opts?.title),
      kind: opts?.kind,
      okButtonLabel: text(opts?.okLabel),
      cancelButtonLabel: text(opts?.cancelLabel)
    })
  }

  async function message(message, options) {
    const opts = optionsOf(options)
    return core.invoke('plugin:dialog|message', {
      message: message.toString(),
      title: text(opts?.title),
      kind: opts?.kind,
      okButtonLabel: text(opts?.okLabel),
      buttons: buttonsOf(opts?.buttons)
    })
  }

  async function open(options = {}) {
    if (typeof options === 'object') {
      Object.freeze(options)
    }
    return core.invoke('plugin:dialog|open', { options })
  }

  async function save(options = {}) {
    if (typeof options === 'object') {
      Object.freeze(options)
    }
    return core.invoke('plugin:dialog|save', { options })
  }

  const __SHELL_PLUGIN_DIALOG__ = Object.freeze({ ask, confirm, message, open, save })
  Object.defineProperty(window.__SHELL__, 'dialog', { value: __SHELL_PLUGIN_DIALOG__ })
})()
