'use strict'
// The page transport and the invoke queue, run in a bare context with a recording
// fetch and message channel and hand-driven timers.
const test = require('node:test')
const assert = require('node:assert/strict')
const fs = require('node:fs')
const path = require('node:path')
const vm = require('node:vm')

const scripts = path.join(__dirname, '..', '..', '..', 'src', 'bridge', 'scripts')
const read = (name) => fs.readFileSync(path.join(scripts, name), 'utf8')
const KEY = 'k'.repeat(20)

// The page's globals up to the transport (init and invoke scripts), and the core
// script unless `core` is false.
function makePage({ fetchAnswer = () => new Promise(() => {}), withIpc = true, draws = [] } = {}) {
  let drawn = 100
  const fetched = []
  const posted = []
  const warnings = []
  const timers = []
  const delays = []
  const context = vm.createContext({
    console: { warn: (...args) => warnings.push(args), error() {} },
    Headers,
    Response,
    fetch: (url, init) => {
      fetched.push({ url, init })
      return fetchAnswer(url, init)
    },
    setInterval: (fn, ms) => {
      delays.push(ms)
      return timers.push(fn) - 1
    },
    clearInterval: (id) => {
      timers[id] = null
    },
    crypto: { getRandomValues: (array) => array.fill(draws.length ? draws.shift() : ++drawn) }
  })
  context.window = context
  context.ipc = { postMessage: (text) => posted.push(JSON.parse(text)) }
  const fill = (text, values) => text.replace(/__(TEMPLATE|RAW)_(\w+?)__/g, (_, kind, name) => values[name])
  vm.runInContext(read('init.js'), context)
  vm.runInContext(
    fill(read('ipc_protocol.js'), {
      invoke_key: JSON.stringify(KEY),
      os_name: '"linux"',
      fetch_channel_data_command: '"plugin:__SHELL_CHANNEL__|fetch"',
      process_ipc_message_fn: read('process_ipc_message.js')
    }),
    context
  )
  vm.runInContext(fill(read('core.js'), { os_name: '"linux"', protocol_scheme: '"http"' }), context)
  const internals = context.__SHELL_INTERNALS__
  const addIpc = () =>
    Object.defineProperty(internals, 'ipc', { value: (message) => internals.postMessage(message) })
  if (withIpc) addIpc()
  return {
    internals,
    fetched,
    posted,
    warnings,
    addIpc,
    tick: () => timers.forEach((fn) => fn && fn()),
    liveTimers: () => timers.filter(Boolean).length,
    delays,
    run: (source) => vm.runInContext(source, context)
  }
}

const send = (page, payload, options) =>
  page.internals.postMessage({ cmd: 'c', callback: 1, error: 2, payload, options })

test('the payload encoder: bytes as the body, everything else as JSON text', () => {
  const cases = [
    ['[1, 2, 255]', 'application/octet-stream', [1, 2, 255]],
    ['new Uint16Array([258, 3])', 'application/octet-stream', [2, 1, 3, 0]],
    ['new Uint8Array([9, 8]).buffer', 'application/octet-stream', [9, 8]],
    ['new DataView(new Uint8Array([4, 5]).buffer)', 'application/octet-stream', [4, 5]],
    ['({ m: new Map([["a", 1]]), u: new Uint8Array([7, 8]), b: new Uint8Array([6]).buffer })', 'application/json',
      '{"m":{"a":1},"u":[7,8],"b":[6]}'],
    ['({ ch: { __SHELL_TO_IPC_KEY__() { return "__CHANNEL__:5" } } })', 'application/json', '{"ch":"__CHANNEL__:5"}'],
    ['"text"', 'application/json', '"text"'],
    ['null', 'application/json', 'null']
  ]
  for (const [source, type, expected] of cases) {
    const page = makePage()
    send(page, page.run(source))
    const { init } = page.fetched[0]
    assert.equal(init.headers['Content-Type'], type, source)
    if (type !== 'application/json') assert.ok(!Array.isArray(init.body), `${source}: fetch would send an array as text`)
    const body = type === 'application/json' ? init.body : Array.from(new Uint8Array(
      init.body.buffer ? init.body.buffer.slice(init.body.byteOffset, init.body.byteOffset + init.body.byteLength) : init.body))
    assert.deepEqual(body, expected, source)
  }
})

test('caller headers stay, the transport\'s own replace theirs in any letter case', () => {
  const page = makePage()
  send(page, {}, { headers: { 'X-A': 'b', 'content-type': 'text/plain', 'SHELL-CALLBACK': '9', 'shell-invoke-key': 'x' } })
  const { url, init } = page.fetched[0]
  assert.equal(url, 'ipc://localhost/c')
  assert.deepEqual({ ...init.headers }, {
    'X-A': 'b',
    'Content-Type': 'application/json',
    'Shell-Callback': '1',
    'Shell-Error': '2',
    'Shell-Invoke-Key': KEY
  })
})

test('a failed scheme fetch switches to the message channel once and for all', async () => {
  const page = makePage({ fetchAnswer: () => Promise.reject(new TypeError('blocked')) })
  send(page, { a: 1 }, { headers: { h: 'v' } })
  await new Promise((resolve) => setImmediate(resolve))
  send(page, [1, 2])
  assert.equal(page.fetched.length, 1, 'the scheme is not tried again')
  assert.equal(page.warnings.length, 1)
  assert.equal(page.warnings[0][0], 'IPC custom protocol failed, Shell will now use the postMessage interface instead')
  assert.deepEqual(page.posted, [
    { cmd: 'c', callback: 1, error: 2, options: { headers: { h: 'v' }, customProtocolIpcBlocked: true }, payload: { a: 1 },
      __SHELL_INVOKE_KEY__: KEY },
    { cmd: 'c', callback: 1, error: 2, options: { customProtocolIpcBlocked: true }, payload: [1, 2], __SHELL_INVOKE_KEY__: KEY }
  ])
})

test('invocations made before ipc exists wait and go out in order from one poll', () => {
  const page = makePage({ withIpc: false })
  page.internals.invoke('first', { n: 1 })
  page.internals.invoke('second')
  page.tick()
  assert.equal(page.fetched.length, 0)
  page.internals.invoke('third')
  assert.deepEqual(page.delays, [50], 'one poll, every 50 ms')
  page.addIpc()
  page.tick()
  assert.deepEqual(page.fetched.map((f) => f.url), ['ipc://localhost/first', 'ipc://localhost/second', 'ipc://localhost/third'])
  assert.equal(page.fetched[0].init.body, '{"n":1}')
  assert.equal(page.fetched[1].init.body, '{}')
  assert.equal(page.liveTimers(), 0, 'polling stops once drained')
  page.internals.invoke('fourth')
  assert.equal(page.fetched.length, 4, 'sent at once now')
})

test('a callback number that is already in use is drawn again, so each answer reaches its own caller', async () => {
  // The random source repeats itself: 5 is drawn for every registration, 6 twice.
  const page = makePage({ draws: [5, 5, 6, 5, 6, 7, 5, 8] })
  const first = page.internals.invoke('first')
  const second = page.internals.invoke('second')
  const ids = page.fetched.map((f) => [Number(f.init.headers['Shell-Callback']), Number(f.init.headers['Shell-Error'])])
  assert.deepEqual(ids, [[5, 6], [7, 8]])
  page.internals.runCallback(7, 'second answer')
  page.internals.runCallback(5, 'first answer')
  assert.deepEqual(await Promise.all([first, second]), ['first answer', 'second answer'])
  assert.equal(page.internals.callbacks.size, 0)
})
