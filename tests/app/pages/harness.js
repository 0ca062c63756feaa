// Shared by the bridge test pages: each page runs its cases, stores the outcomes
// in window.__results and calls finish(); the driver (tests/app/page_run.cpp)
// reads them. request('close-window') asks the driver to close the main window
// through the window manager; request('kill-web-process') to kill the process that
// renders the page; measure(label) to read the program's memory.
'use strict'
window.__results = {}
const results = window.__results
const invoke = (...args) => window.__SHELL__.core.invoke(...args)
const callbacks = window.__SHELL__ && window.__SHELL_INTERNALS__.callbacks

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))
// A promise's outcome as data, or {pending: true} after `ms`, which only catches a hang.
const settle = (promise, ms = 60000) =>
  Promise.race([
    promise.then(
      (ok) => ({ ok }),
      (err) => ({ err: typeof err === 'string' ? err : String(err) })
    ),
    sleep(ms).then(() => ({ pending: true }))
  ])
// Waits until `predicate` holds; false when it did not within `ms` (a hang detector).
async function until(predicate, ms = 60000) {
  for (const end = Date.now() + ms; Date.now() < end; await sleep(20)) {
    if (predicate()) return true
  }
  return predicate()
}
const request = (what) => {
  window.__request = what
}
// Has the driver read the program's memory now, under `label`; the reading is in
// the run's report.
async function measure(label) {
  request(`measure:${label}`)
  return until(() => window.__measured === label)
}
// Runs the page's cases; a case that throws is recorded as such.
function run(cases) {
  ;(async () => {
    try {
      await cases()
    } catch (e) {
      results.thrown = String(e && e.stack ? e.stack : e)
    }
    window.__done = true
  })()
}

// Console calls of one kind, recorded from now on.
function recordConsole(kind) {
  const seen = []
  const original = console[kind]
  console[kind] = (...args) => {
    seen.push(args.map((a) => (typeof a === 'string' ? a : String(a))))
    return original.apply(console, args)
  }
  return seen
}

// The order in which values reach a channel's callback, before the channel's own
// reordering: indices of messages and 'end' for the end marker.
const arrivalsById = new Map()
if (callbacks) {
  const get = callbacks.get.bind(callbacks)
  callbacks.get = (id) => {
    const callback = get(id)
    const arrivals = arrivalsById.get(id)
    if (!callback || !arrivals) return callback
    return (data) => {
      arrivals.push('end' in data ? 'end' : data.index)
      return callback(data)
    }
  }
}

// Runs test_stream on a new channel and waits until the channel has seen its end.
async function stream(items, describe) {
  const received = []
  const channel = new window.__SHELL__.core.Channel((message) => received.push(describe(message)))
  const arrivals = []
  arrivalsById.set(channel.id, arrivals)
  const queued = await settle(invoke('test_stream', { channel, items }))
  const ended = await until(() => !callbacks.has(channel.id))
  return { queued, received, arrivals, ended }
}

// A channel message as data: bytes by length and whether they are the expected
// pattern (i * 7 mod 256), strings by length.
function describeMessage(message) {
  if (message instanceof ArrayBuffer) {
    const bytes = new Uint8Array(message)
    return { bytes: bytes.length, pattern: bytes.every((b, i) => b === (i * 7) % 256) }
  }
  if (Array.isArray(message) && message.length > 16) {
    return { array: message.length, pattern: message.every((b, i) => b === (i * 7) % 256) }
  }
  if (typeof message === 'string') {
    return { string: message.length }
  }
  return message
}
