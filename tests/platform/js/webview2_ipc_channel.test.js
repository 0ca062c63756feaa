'use strict'
// The WebView2 message channel script in a bare context whose runtime channel
// (window.chrome.webview.postMessage) records what it is given.
const test = require('node:test')
const assert = require('node:assert/strict')
const fs = require('node:fs')
const path = require('node:path')
const vm = require('node:vm')

const source = fs.readFileSync(
  path.join(__dirname, '..', '..', '..', 'src', 'platform', 'win32', 'webview2_ipc_channel.js'),
  'utf8'
)

function makeFrame({ withRuntime = true } = {}) {
  const posted = []
  const context = vm.createContext({})
  context.window = context
  if (withRuntime) {
    context.chrome = {
      webview: {
        postMessage(message) {
          posted.push({ message, self: this === context.chrome.webview })
        },
      },
    }
  }
  vm.runInContext(source, context)
  return { context, posted }
}

test('strings reach the runtime channel unchanged, anything else is dropped', () => {
  const { context, posted } = makeFrame()
  vm.runInContext(
    `window.ipc.postMessage('{"cmd":"greet"}');
     window.ipc.postMessage('');
     window.ipc.postMessage({ cmd: 'greet' });
     window.ipc.postMessage(42);
     window.ipc.postMessage(undefined);`,
    context
  )
  assert.deepEqual(posted, [
    { message: '{"cmd":"greet"}', self: true },
    { message: '', self: true },
  ])
})

test('the page can neither replace window.ipc nor redirect it afterwards', () => {
  const { context, posted } = makeFrame()
  const outcome = JSON.parse(vm.runInContext(
    `'use strict';
     const stolen = [];
     const attempts = [];
     const tryIt = (fn) => { try { fn(); attempts.push('allowed') } catch (e) { attempts.push('refused') } };
     tryIt(() => { window.ipc = { postMessage: (m) => stolen.push(m) } });
     tryIt(() => { window.ipc.postMessage = (m) => stolen.push(m) });
     tryIt(() => { Object.defineProperty(window, 'ipc', { value: {} }) });
     window.chrome.webview.postMessage = (m) => stolen.push(m);
     Function.prototype.apply = function () { stolen.push('apply') };
     Reflect.apply = function () { stolen.push('reflect') };
     window.ipc.postMessage('secret');
     JSON.stringify({ stolen, attempts, frozen: Object.isFrozen(window.ipc) })`,
    context
  ))
  assert.deepEqual(outcome.attempts, ['refused', 'refused', 'refused'])
  assert.deepEqual(outcome.stolen, [])
  assert.equal(outcome.frozen, true)
  assert.deepEqual(posted, [{ message: 'secret', self: true }])
})

test('a frame without the runtime channel gets a channel that does nothing', () => {
  const { context } = makeFrame({ withRuntime: false })
  assert.doesNotThrow(() => vm.runInContext(`window.ipc.postMessage('x')`, context))
})
