// Loads the whole global API bundle, assembled from its parts as the program
// assembles it, into a bare context that stands in for a document: by default one
// with no window.__SHELL_INTERNALS__ at all (a test runner's page), or with the
// internals given.
'use strict'
const fs = require('node:fs')
const path = require('node:path')
const vm = require('node:vm')

const scripts = path.join(__dirname, '..', '..', '..', 'src', 'bridge', 'scripts')
const read = (name) => fs.readFileSync(path.join(scripts, name), 'utf8')

const parts = {
  core: 'core',
  channel: 'channel',
  event: 'event',
  dpi: 'dpi',
  path: 'path',
  app: 'app',
  image: 'image',
  menu: 'menu',
  tray: 'tray',
  window: 'window',
  webview: 'webview',
  webview_window: 'webview_window',
  mocks: 'mocks'
}

function bundleSource() {
  let source = read('api_bundle.js')
  for (const [slot, file] of Object.entries(parts)) {
    source = source.split(`__RAW_${slot}_api__`).join(read(`api/${file}.js`))
  }
  return source
}

function loadBundle({ internals } = {}) {
  const context = vm.createContext({ console })
  context.window = context
  if (internals) context.__SHELL_INTERNALS__ = internals
  vm.runInContext(bundleSource(), context)
  return { window: context, api: context.__SHELL__ }
}

module.exports = { loadBundle }
