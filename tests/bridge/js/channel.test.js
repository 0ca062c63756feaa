'use strict'
const test = require('node:test')
const assert = require('node:assert/strict')
const { makePage } = require('./event_page_harness.js')

function channelPage() {
  const page = makePage()
  const received = []
  const channel = new page.api.core.Channel((message) => received.push(message))
  const send = (data) => page.window.__SHELL_INTERNALS__.runCallback(channel.id, data)
  return { page, channel, received, send }
}

test('channel serialises as its callback id for commands', () => {
  const { page, channel } = channelPage()
  const expected = `__CHANNEL__:${channel.id}`
  assert.equal(JSON.stringify({ on: channel }), JSON.stringify({ on: expected }))
  assert.equal(channel['__SHELL_TO_IPC_KEY__'](), expected)
  assert.ok(page.callbacks.has(channel.id))
})

test('messages reach onmessage in index order whatever the arrival order', () => {
  const cases = [
    [0, 1, 2, 3],
    [1, 0, 2, 3],
    [3, 2, 1, 0],
    [2, 0, 3, 1]
  ]
  for (const order of cases) {
    const { page, channel, received, send } = channelPage()
    for (const index of order) send({ message: `m${index}`, index })
    assert.deepEqual(received, ['m0', 'm1', 'm2', 'm3'], `arrival order ${order}`)
    assert.ok(page.callbacks.has(channel.id), 'no end marker yet: still registered')
    send({ end: true, index: 4 })
    assert.ok(!page.callbacks.has(channel.id))
  }
})

test('an end marker that overtakes a fetched message waits for it', () => {
  const { page, channel, received, send } = channelPage()
  send({ message: 0, index: 0 })
  send({ message: 2, index: 2 })
  send({ end: true, index: 3 })
  assert.deepEqual(received, [0])
  assert.ok(page.callbacks.has(channel.id), 'message 1 is still on its way')
  send({ message: { large: true }, index: 1 })
  assert.deepEqual(received, [0, { large: true }, 2])
  assert.ok(!page.callbacks.has(channel.id), 'unregistered after the last message')
})

test('an end marker for an empty stream unregisters at once', () => {
  const { page, channel, received, send } = channelPage()
  send({ end: true, index: 0 })
  assert.deepEqual(received, [])
  assert.ok(!page.callbacks.has(channel.id))
})

test('onmessage can be set after construction', () => {
  const { page, send } = channelPage()
  const channel = new page.api.core.Channel()
  const got = []
  page.window.__SHELL_INTERNALS__.runCallback(channel.id, { message: 'early', index: 1 })
  channel.onmessage = (m) => got.push(m)
  page.window.__SHELL_INTERNALS__.runCallback(channel.id, { message: 'first', index: 0 })
  assert.deepEqual(got, ['first', 'early'])
  void send
})
