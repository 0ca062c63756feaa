// Runs the page-side event and channel scripts in a bare context that stands in
// for a document: a `window` with the callback registry the invoke script gives
// pages, and an `invoke` that records calls and answers from a table.
'use strict'
const fs = require('node:fs')
const path = require('node:path')
const vm = require('node:vm')

const scripts = path.join(__dirname, '..', '..', '..', 'src', 'bridge', 'scripts')
const read = (name) => fs.readFileSync(path.join(scripts, name), 'utf8')

function makePage({ answers = {} } = {}) {
  const context = vm.createContext({ console })
  context.window = context
  const callbacks = new Map()
  const invoked = []
  const warnings = []
  context.__SHELL_INTERNALS__ = {
    callbacks,
    transformCallback(fn, once = false) {
      const id = callbacks.size + 1000
      callbacks.set(id, (data) => {
        if (once) callbacks.delete(id)
        return fn(data)
      })
      return id
    },
    unregisterCallback(id) {
      callbacks.delete(id)
    },
    runCallback(id, data) {
      const fn = callbacks.get(id)
      if (fn) fn(data)
      else warnings.push(id)
    },
    invoke(cmd, payload, options) {
      invoked.push({ cmd, payload: JSON.parse(JSON.stringify(payload ?? null)), options })
      const answer = answers[cmd]
      return typeof answer === 'function' ? answer(payload, options) : Promise.resolve(answer ?? null)
    }
  }
  // What the page API bundle's core fragment provides to the fragments after it.
  const bundle = (body) =>
    `(function () { 'use strict'; const __SHELL_IIFE__ = { core: { invoke: window.__SHELL_INTERNALS__.invoke, ` +
    `transformCallback: window.__SHELL_INTERNALS__.transformCallback } };\n${body}\n` +
    `window.__api = __SHELL_IIFE__ })()`
  vm.runInContext(read('event_dispatcher.js'), context)
  vm.runInContext(`(function () { ${read('event_plugin.js')} })();`, context)
  vm.runInContext(bundle(read('api/channel.js') + '\n' + read('api/event.js')), context)
  return {
    window: context,
    api: context.__api,
    callbacks,
    invoked,
    warnings,
    run: (source) => vm.runInContext(source, context)
  }
}

module.exports = { makePage }
