// The page's `updater` API over the real page API bundle, with a stand-in for the
// invoke transport that records commands and answers from a table.
'use strict'
const test = require('node:test')
const assert = require('node:assert/strict')
const fs = require('node:fs')
const path = require('node:path')
const vm = require('node:vm')

const root = path.join(__dirname, '..', '..', '..')
const read = (file) => fs.readFileSync(path.join(root, file), 'utf8')

function makePage(answers = {}) {
  const context = vm.createContext({ console, Headers })
  context.window = context
  const callbacks = new Map()
  const invoked = []
  context.__SHELL_INTERNALS__ = {
    transformCallback(fn) {
      const id = callbacks.size + 1
      callbacks.set(id, fn)
      return id
    },
    unregisterCallback(id) {
      callbacks.delete(id)
    },
    runCallback(id, data) {
      callbacks.get(id)?.(data)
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
  vm.runInContext(read('src/update/scripts/updater_api.js'), context)
  return { window: context, updater: context.__SHELL__.updater, invoked, callbacks }
}

const metadata = {
  rid: 4,
  currentVersion: '1.0.9',
  version: '2.0.0',
  date: '2024-05-01T10:00:00Z',
  body: 'Faster start',
  rawJson: { version: '2.0.0' }
}

test('check converts any header collection and answers null or an update', async () => {
  const cases = [
    [{ 'X-A': '1' }, [['x-a', '1']]],
    [[['X-A', '1'], ['X-B', '2']], [['x-a', '1'], ['x-b', '2']]],
    [new Headers({ 'X-A': '1' }), [['x-a', '1']]],
    [new Map([['X-A', '1']]), [['x-a', '1']]]
  ]
  for (const [headers, pairs] of cases) {
    const page = makePage()
    assert.equal(await page.updater.check({ headers, timeout: 5, allowDowngrades: true }), null)
    assert.deepEqual(page.invoked, [
      { cmd: 'plugin:updater|check', args: { headers: pairs, timeout: 5, allowDowngrades: true } }
    ])
  }
  const page = makePage({ 'plugin:updater|check': metadata })
  const update = await page.updater.check()
  assert.deepEqual(page.invoked[0].args, {})
  assert.equal(update.rid, 4)
  assert.equal(update.available, true)
  for (const key of ['currentVersion', 'version', 'date', 'body', 'rawJson']) {
    assert.deepEqual(update[key], metadata[key], key)
  }
  assert.ok(Object.getOwnPropertyDescriptor(page.window.__SHELL__, 'updater').writable === false)
})

test('download streams events to its handler and install hands over both ids once', async () => {
  const events = []
  const page = makePage({
    'plugin:updater|check': metadata,
    'plugin:updater|download': (args) => {
      const id = Number(args.onEvent.toJSON().split(':')[1])
      page.window.__SHELL_INTERNALS__.runCallback(id, { message: { event: 'Finished' }, index: 0 })
      return Promise.resolve(9)
    },
    'plugin:updater|install': () => Promise.reject('This update cannot be installed here')
  })
  const update = await page.updater.check()
  await assert.rejects(update.install(), { message: 'Update.install called before Update.download' })

  await update.download((event) => events.push(event), { headers: { 'X-A': '1' }, timeout: 100 })
  assert.deepEqual(events, [{ event: 'Finished' }])
  const download = page.invoked.find((call) => call.cmd === 'plugin:updater|download')
  assert.match(download.args.onEvent, /^__CHANNEL__:\d+$/)
  assert.deepEqual(
    { ...download.args, onEvent: 'c' },
    { onEvent: 'c', rid: 4, headers: [['x-a', '1']], timeout: 100 }
  )

  // A failed install still lets go of the bytes: the native side took them.
  await assert.rejects(update.install(), (error) => error === 'This update cannot be installed here')
  assert.deepEqual(page.invoked.at(-1), {
    cmd: 'plugin:updater|install',
    args: { updateRid: 4, bytesRid: 9 }
  })
  await assert.rejects(update.install(), { message: 'Update.install called before Update.download' })
})

test('close releases the downloaded bytes, then the update', async () => {
  const page = makePage({ 'plugin:updater|check': metadata, 'plugin:updater|download': 9 })
  const update = await page.updater.check()
  await update.download()
  await update.close()
  const closes = page.invoked.filter((call) => call.cmd === 'plugin:resources|close').map((call) => call.args)
  assert.deepEqual(closes, [{ rid: 9 }, { rid: 4 }])

  const fresh = makePage({ 'plugin:updater|check': metadata })
  await (await fresh.updater.check()).close()
  assert.deepEqual(fresh.invoked.at(-1), { cmd: 'plugin:resources|close', args: { rid: 4 } })
})

test('downloadAndInstall sends the channel, the id and the options in one command', async () => {
  const page = makePage({ 'plugin:updater|check': metadata })
  const update = await page.updater.check()
  await update.downloadAndInstall(() => {}, { timeout: 7 })
  const call = page.invoked.at(-1)
  assert.equal(call.cmd, 'plugin:updater|download_and_install')
  assert.deepEqual({ ...call.args, onEvent: 'c' }, { onEvent: 'c', rid: 4, timeout: 7 })
})

test('nothing is added without the page API object', () => {
  const context = vm.createContext({ console, Headers })
  context.window = context
  vm.runInContext(read('src/update/scripts/updater_api.js'), context)
  assert.equal('__SHELL__' in context, false)
})
