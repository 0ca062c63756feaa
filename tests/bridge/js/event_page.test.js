'use strict'
const test = require('node:test')
const assert = require('node:assert/strict')
const { makePage } = require('./event_page_harness.js')

// What the native listen script leaves in the page, without its exact text.
function register(page, event, id, target, handlerId) {
  page.run(`(function () {
    const R = '__internal_unstable_listeners_object_id__'
    if (window[R] === void 0) Object.defineProperty(window, R, { value: Object.create(null) })
    if (window[R][${JSON.stringify(event)}] === void 0)
      Object.defineProperty(window[R], ${JSON.stringify(event)}, { value: Object.create(null) })
    Object.defineProperty(window[R][${JSON.stringify(event)}], ${id},
      { value: { target: ${JSON.stringify(target)}, handlerId: ${handlerId} }, configurable: true })
  })()`)
}

test('dispatcher calls the listed listeners in order with the same event object', () => {
  const page = makePage()
  const calls = []
  const handler = (tag) => page.window.__SHELL_INTERNALS__.transformCallback((e) => calls.push([tag, e.id, e]))
  register(page, 'app:ready', 7, { kind: 'Any' }, handler('a'))
  register(page, 'app:ready', 9, { kind: 'Any' }, handler('b'))
  register(page, 'other', 8, { kind: 'Any' }, handler('c'))
  const dispatch = page.window.__internal_unstable_listeners_function_id__
  dispatch({ event: 'app:ready', payload: { n: 1 } }, [9, 8, 7])
  assert.deepEqual(
    calls.map(([tag, id]) => [tag, id]),
    [
      ['b', 9],
      ['a', 7]
    ]
  )
  assert.equal(calls[0][2], calls[1][2], 'one event object, id changed per listener')
  assert.deepEqual(calls[0][2].payload, { n: 1 })
})

test('dispatcher does nothing without a registry or an entry for the event', () => {
  const page = makePage()
  const dispatch = page.window.__internal_unstable_listeners_function_id__
  assert.doesNotThrow(() => dispatch({ event: 'a', payload: null }, [1]))
  register(page, 'a', 1, { kind: 'Any' }, 5)
  assert.doesNotThrow(() => dispatch({ event: 'constructor', payload: null }, [1]))
  assert.doesNotThrow(() => dispatch({ event: '__proto__', payload: null }, [1]))
  assert.deepEqual(page.warnings, [])
})

test('dispatcher is a fixed, hidden global', () => {
  const page = makePage()
  const name = '__internal_unstable_listeners_function_id__'
  const descriptor = Object.getOwnPropertyDescriptor(page.window, name)
  assert.equal(descriptor.writable, false)
  assert.equal(descriptor.enumerable, false)
  assert.equal(descriptor.configurable, false)
  assert.ok(Object.isFrozen(descriptor.value))
})

test('listen sends the target forms and unlisten unregisters before telling the native side', async () => {
  let nextId = 40
  const page = makePage({ answers: { 'plugin:event|listen': () => Promise.resolve(nextId++) } })
  const { listen } = page.api.event
  await listen('a', () => {})
  await listen('a', () => {}, { target: 'main' })
  const unlisten = await listen('a', () => {}, { target: { kind: 'Window', label: 'main' } })
  assert.deepEqual(
    page.invoked.map((call) => call.payload.target),
    [{ kind: 'Any' }, { kind: 'AnyLabel', label: 'main' }, { kind: 'Window', label: 'main' }]
  )
  const handlerId = page.invoked[2].payload.handler
  register(page, 'a', 42, { kind: 'Window', label: 'main' }, handlerId)
  assert.ok(page.callbacks.has(handlerId), 'handlers stay registered across events')

  await unlisten()
  assert.ok(!page.callbacks.has(handlerId))
  assert.deepEqual(page.invoked.at(-1), {
    cmd: 'plugin:event|unlisten',
    payload: { event: 'a', eventId: 42 },
    options: undefined
  })
})

test('once unlistens by the event id before calling its handler', async () => {
  const page = makePage({ answers: { 'plugin:event|listen': 3 } })
  const seen = []
  await page.api.event.once('done', (e) => seen.push([e.payload, page.invoked.at(-1).cmd]))
  const handlerId = page.invoked[0].payload.handler
  register(page, 'done', 3, { kind: 'Any' }, handlerId)
  page.window.__internal_unstable_listeners_function_id__({ event: 'done', payload: 'x' }, [3])
  assert.deepEqual(seen, [['x', 'plugin:event|unlisten']])
  assert.ok(!page.callbacks.has(handlerId))
  assert.deepEqual(page.invoked.at(-1).payload, { event: 'done', eventId: 3 })
})

test('emit and emitTo', async () => {
  const page = makePage()
  await page.api.event.emit('a', { x: 1 })
  await page.api.event.emitTo('main', 'b')
  await page.api.event.emitTo({ kind: 'App' }, 'c', 2)
  assert.deepEqual(
    page.invoked.map(({ cmd, payload }) => [cmd, payload]),
    [
      ['plugin:event|emit', { event: 'a', payload: { x: 1 } }],
      ['plugin:event|emit_to', { target: { kind: 'AnyLabel', label: 'main' }, event: 'b' }],
      ['plugin:event|emit_to', { target: { kind: 'App' }, event: 'c', payload: 2 }]
    ]
  )
})
