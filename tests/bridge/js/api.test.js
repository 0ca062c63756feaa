'use strict'
const test = require('node:test')
const assert = require('node:assert/strict')
const { loadBundle } = require('./api_bundle_harness.js')

// A page whose native side is mockIPC(handler); every call is recorded.
function mockedPage(answer = () => null) {
  const page = loadBundle()
  const calls = []
  page.api.mocks.mockIPC((cmd, payload) => {
    calls.push({ cmd, payload: JSON.parse(JSON.stringify(payload ?? null)) })
    return answer(cmd, payload)
  })
  return { ...page, calls, internals: page.window.__SHELL_INTERNALS__ }
}

test('mockIPC answers the API namespaces; a throwing handler rejects; clearMocks removes the mock', async () => {
  const { api, calls, window } = mockedPage((cmd) => {
    if (cmd === 'plugin:app|version') return '1.2.3'
    throw 'no such thing'
  })
  assert.equal(await api.app.getVersion(), '1.2.3')
  await assert.rejects(api.app.getName(), (e) => e === 'no such thing')
  assert.deepEqual(calls, [
    { cmd: 'plugin:app|version', payload: {} },
    { cmd: 'plugin:app|name', payload: {} }
  ])

  api.mocks.clearMocks()
  assert.equal(window.__SHELL_INTERNALS__.invoke, undefined)
  assert.equal(window.__SHELL_INTERNALS__.transformCallback, undefined)
  assert.throws(() => api.core.invoke('x'), { name: 'TypeError' })
})

test('mockWindows and mockConvertFileSrc stand in for the labels and the address form', () => {
  const { api, window } = loadBundle()
  api.mocks.mockWindows('main', 'other')
  assert.equal(window.__SHELL_INTERNALS__.metadata.currentWindow.label, 'main')
  assert.equal(window.__SHELL_INTERNALS__.metadata.currentWebview.label, 'main')
  api.mocks.mockConvertFileSrc('windows')
  assert.equal(api.core.convertFileSrc('C:\\a b.png'), 'http://asset.localhost/C%3A%5Ca%20b.png')
  api.mocks.mockConvertFileSrc('linux')
  assert.equal(api.core.convertFileSrc('/a b', 'stream'), 'stream://localhost/%2Fa%20b')
  api.mocks.clearMocks()
  assert.equal(window.__SHELL_INTERNALS__.metadata, undefined)
})

test('mocks cannot replace the members a real page defined', () => {
  const real = {}
  Object.defineProperty(real, 'invoke', { value: () => 'real' })
  const { api } = loadBundle({ internals: real })
  assert.throws(() => api.mocks.mockIPC(() => 'fake'), { name: 'TypeError' })
  assert.equal(real.invoke(), 'real')
})

test('addPluginListener retries under registerListener, and its listener unregisters by channel id', async () => {
  const { api, calls, internals } = mockedPage((cmd) => {
    if (cmd === 'plugin:demo|register_listener') throw 'Command register_listener not found'
    return null
  })
  const seen = []
  const listener = await api.core.addPluginListener('demo', 'changed', (message) => seen.push(message))
  assert.ok(listener instanceof api.core.PluginListener)
  const channel = `__CHANNEL__:${listener.channelId}`
  assert.deepEqual(calls, [
    { cmd: 'plugin:demo|register_listener', payload: { event: 'changed', handler: channel } },
    { cmd: 'plugin:demo|registerListener', payload: { event: 'changed', handler: channel } }
  ])
  // Messages of the plugin reach the callback through the channel.
  internals.runCallback(listener.channelId, { message: 'hello', index: 0 })
  assert.deepEqual(seen, ['hello'])

  await listener.unregister()
  assert.deepEqual(calls[2], {
    cmd: 'plugin:demo|remove_listener',
    payload: { event: 'changed', channelId: listener.channelId }
  })
})

test('addPluginListener rejects with the second failure and drops its channel', async () => {
  const { api, calls, internals } = mockedPage((cmd) => {
    throw `refused ${cmd}`
  })
  await assert.rejects(api.core.addPluginListener('app', 'x', () => {}), (e) => e === 'refused plugin:app|registerListener')
  assert.equal(calls.length, 2)
  assert.equal(internals.callbacks.size, 0)
})

test('path: the base directory numbers, the *Dir functions and the separators', async () => {
  const { api, calls, internals } = mockedPage(() => '/x')
  const names = [
    'Audio', 'Cache', 'Config', 'Data', 'LocalData', 'Document', 'Download', 'Picture', 'Public', 'Video',
    'Resource', 'Temp', 'AppConfig', 'AppData', 'AppLocalData', 'AppCache', 'AppLog', 'Desktop', 'Executable',
    'Font', 'Home', 'Runtime', 'Template'
  ]
  assert.deepEqual(Object.entries(api.path.BaseDirectory), names.map((name, i) => [name, i + 1]))
  const fn = (name) => name[0].toLowerCase() + name.slice(1) + 'Dir'
  for (const name of names) await api.path[fn(name)]()
  assert.deepEqual(
    calls.map((c) => [c.cmd, c.payload.directory]),
    names.map((name, i) => ['plugin:path|resolve_directory', i + 1])
  )

  calls.length = 0
  await api.path.join('a', 'b')
  await api.path.basename('/a/b.txt', '.txt')
  await api.path.resolveResource('icons/x.png')
  assert.deepEqual(calls, [
    { cmd: 'plugin:path|join', payload: { paths: ['a', 'b'] } },
    { cmd: 'plugin:path|basename', payload: { path: '/a/b.txt', ext: '.txt' } },
    { cmd: 'plugin:path|resolve_directory', payload: { directory: 11, path: 'icons/x.png' } }
  ])

  internals.plugins.path = { sep: '\\', delimiter: ';' }
  assert.equal(api.path.sep(), '\\')
  assert.equal(api.path.delimiter(), ';')
})

test('image: an Image is a Resource made by rid and read back as bytes', async () => {
  const { api, calls } = mockedPage((cmd) => {
    if (cmd === 'plugin:image|new') return 7
    if (cmd === 'plugin:image|rgba') return new Uint8Array([1, 2, 3, 4]).buffer
    if (cmd === 'plugin:image|size') return { width: 1, height: 1 }
    return null
  })
  const image = await api.image.Image.new(new Uint8Array([1, 2, 3, 4]), 1, 1)
  assert.ok(image instanceof api.core.Resource)
  assert.equal(image.rid, 7)
  assert.deepEqual(Array.from(await image.rgba()), [1, 2, 3, 4])
  assert.deepEqual(await image.size(), { width: 1, height: 1 })
  await image.close()
  assert.deepEqual(
    calls.map((c) => c.cmd),
    ['plugin:image|new', 'plugin:image|rgba', 'plugin:image|size', 'plugin:resources|close']
  )
  assert.deepEqual(calls[0].payload, { rgba: { 0: 1, 1: 2, 2: 3, 3: 4 }, width: 1, height: 1 })
  assert.equal(api.image.transformImage(image), 7)
})

test('tray: TrayIcon.new invokes plugin:tray|new and passes its rejection on, dropping its channel', async () => {
  const { api, calls, internals } = mockedPage((cmd) => {
    throw `Command ${cmd.split('|')[1]} not found`
  })
  await assert.rejects(api.tray.TrayIcon.new({ tooltip: 't' }), (e) => e === 'Command new not found')
  assert.equal(calls[0].cmd, 'plugin:tray|new')
  assert.equal(calls[0].payload.options.tooltip, 't')
  assert.equal(internals.callbacks.size, 0)
})
