'use strict'
// The dpi classes and the window and web view namespaces of the page API, run on
// the page's real transport: what they send is the JSON body the `ipc` scheme
// receives; answers come from a table.
const test = require('node:test')
const assert = require('node:assert/strict')
const fs = require('node:fs')
const path = require('node:path')
const vm = require('node:vm')

const scripts = path.join(__dirname, '..', '..', '..', 'src', 'bridge', 'scripts')
const read = (name) => fs.readFileSync(path.join(scripts, name), 'utf8')

// Values made in the page's realm compared by their JSON form.
const plain = (value) => JSON.parse(JSON.stringify(value))

function makePage(answers = {}) {
  const sent = []
  let ids = 0
  const context = vm.createContext({
    console,
    Headers,
    Response,
    setInterval,
    clearInterval,
    crypto: { getRandomValues: (array) => array.fill(++ids) }
  })
  context.window = context
  context.ipc = { postMessage() {} }
  context.fetch = async (url, init) => {
    const cmd = decodeURIComponent(url.slice('ipc://localhost/'.length))
    sent.push({ cmd, body: JSON.parse(init.body) })
    const answer = cmd in answers ? answers[cmd] : null
    return new Response(JSON.stringify(answer), {
      headers: { 'Content-Type': 'application/json', 'Shell-Response': 'ok' }
    })
  }
  const fill = (text, values) => text.replace(/__(TEMPLATE|RAW)_(\w+?)__/g, (_, kind, name) => values[name])
  vm.runInContext(read('init.js'), context)
  vm.runInContext(
    fill(read('ipc_protocol.js'), {
      invoke_key: '"kkkkkkkkkkkkkkkkkkkk"',
      os_name: '"linux"',
      fetch_channel_data_command: '"plugin:__SHELL_CHANNEL__|fetch"',
      process_ipc_message_fn: read('process_ipc_message.js')
    }),
    context
  )
  vm.runInContext(fill(read('core.js'), { os_name: '"linux"', protocol_scheme: '"ipc"' }), context)
  const internals = context.__SHELL_INTERNALS__
  Object.defineProperty(internals, 'ipc', { value: (message) => internals.postMessage(message) })
  Object.defineProperty(internals, 'metadata', {
    value: { currentWindow: { label: 'main' }, currentWebview: { label: 'main' } }
  })
  const parts = ['core', 'channel', 'event', 'dpi', 'window', 'webview', 'webview_window']
  const bundle = parts.map((name) => read(`api/${name}.js`)).join('\n')
  vm.runInContext(`(function () { 'use strict'; const __SHELL_IIFE__ = {}; ${bundle}\n window.__SHELL__ = __SHELL_IIFE__ })()`, context)
  return { api: context.__SHELL__, sent, run: (source) => vm.runInContext(source, context) }
}

test('dpi: conversions by scale factor, and each class serialised for commands', () => {
  const { dpi } = makePage().api
  const cases = [
    [new dpi.LogicalSize(400, 300).toPhysical(1.5), 'Physical', { width: 600, height: 450 }],
    [new dpi.PhysicalSize({ width: 600, height: 450 }).toLogical(1.5), 'Logical', { width: 400, height: 300 }],
    [new dpi.LogicalPosition({ Logical: { x: 10, y: -4 } }).toPhysical(2), 'Physical', { x: 20, y: -8 }],
    [new dpi.PhysicalPosition(21, 9).toLogical(2), 'Logical', { x: 10.5, y: 4.5 }],
    [new dpi.PhysicalSize(5, 6).toPhysical(3), 'Physical', { width: 5, height: 6 }],
    [new dpi.Size(new dpi.LogicalSize(2, 3)).toPhysical(2), 'Physical', { width: 4, height: 6 }],
    [new dpi.Position(new dpi.PhysicalPosition(8, 8)).toLogical(4), 'Logical', { x: 2, y: 2 }]
  ]
  for (const [value, type, expected] of cases) {
    assert.equal(value.type, type)
    assert.deepEqual(plain(value.__SHELL_TO_IPC_KEY__()), expected)
    assert.deepEqual(plain(value), expected)
  }
  assert.deepEqual(plain(new dpi.Size(new dpi.PhysicalSize(1, 2))), { Physical: { width: 1, height: 2 } })
  assert.deepEqual(plain(new dpi.Position(new dpi.LogicalPosition(3, 4))), { Logical: { x: 3, y: 4 } })
})

test('window setters send the label and the value tagged with its unit', async () => {
  const page = makePage()
  const { dpi } = page.api
  const win = page.api.window.getCurrentWindow()
  await win.setSize(new dpi.LogicalSize(800, 600))
  await win.setSize(new dpi.Size(new dpi.PhysicalSize(1600, 1200)))
  await win.setPosition(new dpi.PhysicalPosition(5, 7))
  await win.setTitle('T')
  await win.close()
  await page.api.webview.getCurrentWebview().setZoom(1.5)
  // Sizes nested in plain objects travel plain.
  await page.api.core.invoke('plugin:window|x', { nested: new dpi.PhysicalSize(1, 2) })
  assert.deepEqual(page.sent, [
    { cmd: 'plugin:window|set_size', body: { label: 'main', value: { Logical: { width: 800, height: 600 } } } },
    { cmd: 'plugin:window|set_size', body: { label: 'main', value: { Physical: { width: 1600, height: 1200 } } } },
    { cmd: 'plugin:window|set_position', body: { label: 'main', value: { Physical: { x: 5, y: 7 } } } },
    { cmd: 'plugin:window|set_title', body: { label: 'main', value: 'T' } },
    { cmd: 'plugin:window|close', body: { label: 'main' } },
    { cmd: 'plugin:webview|set_webview_zoom', body: { label: 'main', value: 1.5 } },
    { cmd: 'plugin:window|x', body: { nested: { width: 1, height: 2 } } }
  ])
})

test('answers become dpi objects and monitors, windows and web views by label', async () => {
  const monitor = {
    name: 'M',
    position: { x: 1920, y: 0 },
    size: { width: 2560, height: 1440 },
    scaleFactor: 2,
    workArea: { position: { x: 1920, y: 32 }, size: { width: 2560, height: 1408 } }
  }
  const page = makePage({
    'plugin:window|inner_size': { width: 1000, height: 500 },
    'plugin:window|outer_position': { x: -8, y: 20 },
    'plugin:window|current_monitor': monitor,
    'plugin:window|available_monitors': [monitor],
    'plugin:window|monitor_from_point': null,
    'plugin:window|get_all_windows': ['main', 'other'],
    'plugin:webview|get_all_webviews': [{ label: 'main', windowLabel: 'main' }],
    'plugin:webview|webview_size': { width: 1000, height: 470 }
  })
  const { window: w, webview, webviewWindow, dpi } = page.api
  const current = w.getCurrentWindow()
  const size = await current.innerSize()
  assert.ok(size instanceof dpi.PhysicalSize)
  assert.deepEqual(plain(size.toLogical(2)), { width: 500, height: 250 })
  assert.ok((await current.outerPosition()) instanceof dpi.PhysicalPosition)
  const found = await w.currentMonitor()
  assert.ok(found.position instanceof dpi.PhysicalPosition && found.workArea.size instanceof dpi.PhysicalSize)
  assert.deepEqual(plain(found), monitor)
  assert.equal((await w.availableMonitors()).length, 1)
  assert.equal(await w.monitorFromPoint(-1, -1), null)
  assert.deepEqual(plain((await w.getAllWindows()).map((x) => x.label)), ['main', 'other'])
  assert.equal((await w.Window.getByLabel('other')).label, 'other')
  assert.equal(await w.Window.getByLabel('none'), null)
  const views = await webview.getAllWebviews()
  assert.deepEqual(plain(views.map((v) => [v.label, v.window.label])), [['main', 'main']])
  const both = webviewWindow.getCurrentWebviewWindow()
  assert.ok((await both.size()) instanceof dpi.PhysicalSize)
  await both.close()
  assert.deepEqual(page.sent.at(-1), { cmd: 'plugin:window|close', body: { label: 'main' } })
  assert.deepEqual(page.sent.find((s) => s.cmd === 'plugin:window|monitor_from_point').body, { label: 'main', x: -1, y: -1 })
})

test('listeners of a window object target that window', async () => {
  const page = makePage({ 'plugin:event|listen': 7 })
  const { window: w, webviewWindow } = page.api
  await w.getCurrentWindow().onResized(() => {})
  await webviewWindow.getCurrentWebviewWindow().listen('x', () => {})
  const targets = page.sent.filter((s) => s.cmd === 'plugin:event|listen').map((s) => [s.body.event, s.body.target])
  assert.deepEqual(targets, [
    ['shell://resize', { kind: 'Window', label: 'main' }],
    ['x', { kind: 'WebviewWindow', label: 'main' }]
  ])
})
