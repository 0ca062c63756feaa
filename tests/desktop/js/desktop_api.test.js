// The page's `deepLink` and `opener` members over the real page API bundle, with a
// stand-in for the invoke transport that records commands and answers from a table.
'use strict'
const test = require('node:test')
const assert = require('node:assert/strict')
const fs = require('node:fs')
const path = require('node:path')
const vm = require('node:vm')

const root = path.join(__dirname, '..', '..', '..')
const read = (file) => fs.readFileSync(path.join(root, file), 'utf8')

function makePage(answers = {}) {
  const context = vm.createContext({ console })
  context.window = context
  const callbacks = new Map()
  const invoked = []
  context.__SHELL_EVENT_PLUGIN_INTERNALS__ = { unregisterListener() {} }
  context.__SHELL_INTERNALS__ = {
    transformCallback(fn) {
      const id = callbacks.size + 1
      callbacks.set(id, fn)
      return id
    },
    unregisterCallback(id) {
      callbacks.delete(id)
    },
    invoke(cmd, args) {
      invoked.push({ cmd, args: JSON.parse(JSON.stringify(args ?? null)) })
      const answer = answers[cmd]
      return typeof answer === 'function' ? answer(args) : Promise.resolve(answer ?? null)
    }
  }
  const bundle = read('src/bridge/scripts/api_bundle.js')
    .replace(/__RAW_(\w+)_api__/g, (_, name) => read(`src/bridge/scripts/api/${name}.js`))
  vm.runInContext(bundle, context)
  vm.runInContext(read('src/desktop/scripts/deep_link_api.js'), context)
  vm.runInContext(read('src/desktop/scripts/opener_api.js'), context)
  return { shell: context.__SHELL__, invoked, callbacks }
}

test('deepLink invokes its commands with the scheme as protocol', async () => {
  const page = makePage({ 'plugin:deep-link|get_current': ['velquora://a'], 'plugin:deep-link|is_registered': true })
  assert.deepEqual(await page.shell.deepLink.getCurrent(), ['velquora://a'])
  assert.equal(await page.shell.deepLink.isRegistered('velquora'), true)
  await page.shell.deepLink.register('velquora')
  await page.shell.deepLink.unregister('velquora')
  assert.deepEqual(page.invoked.map((i) => [i.cmd, i.args]), [
    ['plugin:deep-link|get_current', {}],
    ['plugin:deep-link|is_registered', { protocol: 'velquora' }],
    ['plugin:deep-link|register', { protocol: 'velquora' }],
    ['plugin:deep-link|unregister', { protocol: 'velquora' }]
  ])
  // A read-only member (the test file is strict code, so the write throws).
  assert.throws(() => {
    page.shell.deepLink = null
  }, TypeError)
  assert.equal(typeof page.shell.deepLink.getCurrent, 'function')
})

test('onOpenUrl listens for any target and hands the handler the payload', async () => {
  const page = makePage({ 'plugin:event|listen': 9 })
  const seen = []
  const unlisten = await page.shell.deepLink.onOpenUrl((urls) => seen.push(urls))
  const [listen] = page.invoked
  assert.equal(listen.cmd, 'plugin:event|listen')
  assert.deepEqual(listen.args.event, 'deep-link://new-url')
  assert.deepEqual(listen.args.target, { kind: 'Any' })
  page.callbacks.get(listen.args.handler)({ event: 'deep-link://new-url', id: 9, payload: ['velquora://x'] })
  assert.deepEqual(seen, [['velquora://x']])
  await unlisten()
  assert.deepEqual(page.invoked[1], { cmd: 'plugin:event|unlisten', args: { event: 'deep-link://new-url', eventId: 9 } })
})

test('opener sends url, path and with; a single path is wrapped in an array', async () => {
  const page = makePage({ 'plugin:opener|open_url': 'ignored' })
  assert.equal(await page.shell.opener.openUrl('https://a.example/', 'firefox'), undefined)
  await page.shell.opener.openUrl('mailto:x@y')
  await page.shell.opener.openPath('/tmp/x')
  await page.shell.opener.revealItemInDir('/tmp/one')
  await page.shell.opener.revealItemInDir(['/tmp/a', '/tmp/b'])
  assert.deepEqual(page.invoked.map((i) => [i.cmd, i.args]), [
    ['plugin:opener|open_url', { url: 'https://a.example/', with: 'firefox' }],
    ['plugin:opener|open_url', { url: 'mailto:x@y' }],
    ['plugin:opener|open_path', { path: '/tmp/x' }],
    ['plugin:opener|reveal_item_in_dir', { paths: ['/tmp/one'] }],
    ['plugin:opener|reveal_item_in_dir', { paths: ['/tmp/a', '/tmp/b'] }]
  ])
})
