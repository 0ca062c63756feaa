// The dialog plugin's page script (alert and confirm) and the page API's `dialog`
// member, with a stand-in for the invoke transport that records commands.
'use strict'
const test = require('node:test')
const assert = require('node:assert/strict')
const fs = require('node:fs')
const path = require('node:path')
const vm = require('node:vm')

const root = path.join(__dirname, '..', '..', '..')
const read = (file) => fs.readFileSync(path.join(root, file), 'utf8')

// A page with the transport stand-in; `answer(cmd, args)` gives each invoke's promise.
function makePage(answer = () => Promise.resolve(null)) {
  const context = vm.createContext({ console })
  context.window = context
  const invoked = []
  context.__SHELL_EVENT_PLUGIN_INTERNALS__ = { unregisterListener() {} }
  context.__SHELL_INTERNALS__ = {
    transformCallback() {
      return 1
    },
    unregisterCallback() {},
    invoke(cmd, args) {
      invoked.push({ cmd, args: JSON.parse(JSON.stringify(args ?? null)) })
      return answer(cmd, args)
    }
  }
  context.alert = () => 'the engine alert'
  context.confirm = () => true
  context.prompt = () => 'the engine prompt'
  const bundle = read('src/bridge/scripts/api_bundle.js')
    .replace(/__RAW_(\w+)_api__/g, (_, name) => read(`src/bridge/scripts/api/${name}.js`))
  vm.runInContext(bundle, context)
  // Wrapped as the bridge wraps every plugin script.
  vm.runInContext(`(function () { ${read('src/desktop/scripts/dialog_page.js')} })();`, context)
  vm.runInContext(read('src/desktop/scripts/dialog_api.js'), context)
  return { window: context, shell: context.__SHELL__, invoked }
}

test('alert returns at once, before its dialog answers, and asks for one dialog per call', () => {
  const page = makePage(() => new Promise(() => {}))
  assert.equal(page.window.alert('Saved'), undefined)
  assert.equal(page.window.alert(42), undefined)
  assert.deepEqual(page.invoked, [
    { cmd: 'plugin:dialog|message', args: { message: 'Saved' } },
    { cmd: 'plugin:dialog|message', args: { message: '42' } }
  ])
  // undefined has no toString: the throw is immediate.
  assert.throws(() => page.window.alert(), { name: 'TypeError' })
  assert.equal(page.window.prompt(), 'the engine prompt')
})

test('confirm answers with a promise of the boolean; no argument rejects', async () => {
  const page = makePage((cmd) => Promise.resolve(cmd === 'plugin:dialog|confirm' ? false : null))
  const answer = page.window.confirm('Delete?')
  assert.equal(typeof answer.then, 'function')
  // A test such as if (confirm(text)) is always taken.
  assert.ok(answer)
  assert.equal(await answer, false)
  assert.deepEqual(page.invoked, [{ cmd: 'plugin:dialog|confirm', args: { message: 'Delete?' } }])
  await assert.rejects(page.window.confirm(), { name: 'TypeError' })
})

test('ask, confirm and message reshape their options into the commands', async () => {
  const page = makePage(() => Promise.resolve('Later'))
  const dialog = page.shell.dialog
  await dialog.ask('Update?', { title: 'T', kind: 'warning', okLabel: 'Now', cancelLabel: 'Later' })
  await dialog.ask('Update?', 'Just a title')
  await dialog.confirm(7, { okLabel: 1, cancelLabel: 2 })
  assert.equal(await dialog.message('Hi', { okLabel: 'Fine', buttons: 'YesNo' }), 'Later')
  await dialog.message('Hi', { buttons: { ok: 'A', cancel: 'B' } })
  await dialog.message('Hi', { buttons: { yes: 'A', no: 'B', cancel: 'C' } })
  await dialog.message('Hi', { buttons: { ok: 'A' } })
  await dialog.message('Hi', { buttons: { maybe: 'A' } })
  assert.deepEqual(page.invoked.map((i) => [i.cmd, i.args]), [
    ['plugin:dialog|ask', { message: 'Update?', title: 'T', kind: 'warning', yesButtonLabel: 'Now', noButtonLabel: 'Later' }],
    ['plugin:dialog|ask', { message: 'Update?', title: 'Just a title' }],
    ['plugin:dialog|confirm', { message: '7', okButtonLabel: '1', cancelButtonLabel: '2' }],
    ['plugin:dialog|message', { message: 'Hi', okButtonLabel: 'Fine', buttons: 'YesNo' }],
    ['plugin:dialog|message', { message: 'Hi', buttons: { OkCancelCustom: ['A', 'B'] } }],
    ['plugin:dialog|message', { message: 'Hi', buttons: { YesNoCancelCustom: ['A', 'B', 'C'] } }],
    ['plugin:dialog|message', { message: 'Hi', buttons: { OkCustom: 'A' } }],
    ['plugin:dialog|message', { message: 'Hi' }]
  ])
})

test('open and save send their options frozen; the member is read-only', async () => {
  const page = makePage(() => Promise.resolve(['/tmp/a']))
  const options = { multiple: true, filters: [{ name: 'Text', extensions: ['txt'] }] }
  assert.deepEqual(await page.shell.dialog.open(options), ['/tmp/a'])
  assert.ok(Object.isFrozen(options))
  await page.shell.dialog.save({ defaultPath: '/tmp/x.txt' })
  await page.shell.dialog.open()
  assert.deepEqual(page.invoked.map((i) => [i.cmd, i.args]), [
    ['plugin:dialog|open', { options }],
    ['plugin:dialog|save', { options: { defaultPath: '/tmp/x.txt' } }],
    ['plugin:dialog|open', { options: {} }]
  ])
  assert.throws(() => {
    page.shell.dialog = null
  }, TypeError)
})
