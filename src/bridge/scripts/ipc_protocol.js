// The page transport. The invoke key lives only in this closure. Every built-in
// the transport relies on is captured now, before any page script runs, and every
// object that carries the key has no prototype, so that neither replaced globals
// nor getters and setters on Object.prototype can observe it.
;(function () {
  'use strict'
  const __SHELL_INVOKE_KEY__ = __TEMPLATE_invoke_key__
  const osName = __TEMPLATE_os_name__
  const fetchChannelDataCommand = __TEMPLATE_fetch_channel_data_command__

  const internals = window.__SHELL_INTERNALS__
  const postToChannel = window.ipc.postMessage
  const fetchNative = window.fetch.bind(window)
  const apply = Reflect.apply
  const create = Object.create
  const keys = Object.keys
  const defineProperty = Object.defineProperty
  const fromEntries = Object.fromEntries
  const stringify = JSON.stringify
  const StringCtor = String
  const isArray = Array.isArray
  const arrayFrom = Array.from
  const isArrayBufferView = ArrayBuffer.isView
  const ArrayBufferCtor = ArrayBuffer
  const Uint8ArrayCtor = Uint8Array
  const MapCtor = Map
  const mapEntriesMethod = Map.prototype.entries
  const toLowerCaseMethod = String.prototype.toLowerCase
  const indexOfMethod = String.prototype.indexOf
  const sliceMethod = String.prototype.slice
  const thenMethod = Promise.prototype.then
  const catchMethod = Promise.prototype.catch
  const headersGet = Headers.prototype.get
  const responseJson = Response.prototype.json
  const responseText = Response.prototype.text
  const responseArrayBuffer = Response.prototype.arrayBuffer
  const warn = console.warn
  const consoleObject = console

  const mapEntries = (map) => apply(mapEntriesMethod, map, [])
  const lower = (text) => apply(toLowerCaseMethod, text, [])
  const then = (promise, onFulfilled, onRejected) => apply(thenMethod, promise, [onFulfilled, onRejected])

  // Maps become objects, byte buffers arrays of numbers, and objects that know how
  // to travel (channels) their own text.
  function jsonReplacer(_key, value) {
    if (value instanceof MapCtor) {
      return fromEntries(mapEntries(value))
    }
    if (value instanceof Uint8ArrayCtor) {
      return arrayFrom(value)
    }
    if (value instanceof ArrayBufferCtor) {
      return arrayFrom(new Uint8ArrayCtor(value))
    }
    if (value !== null && typeof value === 'object' && typeof value.__SHELL_TO_IPC_KEY__ === 'function') {
      return value.__SHELL_TO_IPC_KEY__()
    }
    return value
  }

  const processIpcMessage = __RAW_process_ipc_message_fn__

  // The JSON text of one member, or nothing for a value JSON cannot hold.
  function member(name, value, replacer) {
    const text = stringify(value, replacer)
    return text === undefined ? '' : ',' + stringify(name) + ':' + text
  }

  let customProtocolIpcFailed = false

  // Sets one header, replacing any other of the same name in any letter case.
  function setHeader(headers, name, value) {
    const wanted = lower(name)
    const names = keys(headers)
    for (let i = 0; i < names.length; i++) {
      if (lower(names[i]) === wanted) {
        delete headers[names[i]]
      }
    }
    headers[name] = value
  }

  function readResponse(response, callback, error) {
    const target = apply(headersGet, response.headers, ['Shell-Response']) === 'ok' ? callback : error
    let contentType = apply(headersGet, response.headers, ['content-type']) || ''
    const comma = apply(indexOfMethod, contentType, [','])
    if (comma >= 0) {
      contentType = apply(sliceMethod, contentType, [0, comma])
    }
    let reading
    if (contentType === 'application/json') {
      reading = apply(responseJson, response, [])
    } else if (contentType === 'text/plain') {
      reading = apply(responseText, response, [])
    } else {
      reading = apply(responseArrayBuffer, response, [])
    }
    return then(reading, function (data) {
      internals.runCallback(target, data)
    })
  }

  function sendIpcMessage(message) {
    const cmd = message.cmd
    const callback = message.callback
    const error = message.error
    const payload = message.payload
    const options = message.options

    if (!customProtocolIpcFailed) {
      const encoded = processIpcMessage(payload)
      const headers = create(null)
      const given = options && options.headers
      if (given && typeof given === 'object') {
        const names = keys(given)
        for (let i = 0; i < names.length; i++) {
          headers[names[i]] = StringCtor(given[names[i]])
        }
      }
      setHeader(headers, 'Content-Type', encoded.contentType)
      setHeader(headers, 'Shell-Callback', StringCtor(callback))
      setHeader(headers, 'Shell-Error', StringCtor(error))
      setHeader(headers, 'Shell-Invoke-Key', __SHELL_INVOKE_KEY__)
      const init = create(null)
      init.method = 'POST'
      init.body = encoded.data
      init.headers = headers
      const sent = then(fetchNative(internals.convertFileSrc(cmd, 'ipc'), init), function (response) {
        return readResponse(response, callback, error)
      })
      apply(catchMethod, sent, [
        function (reason) {
          apply(warn, consoleObject, [
            'IPC custom protocol failed, Shell will now use the postMessage interface instead',
            reason
          ])
          customProtocolIpcFailed = true
          sendIpcMessage(message)
        }
      ])
      return
    }

    const envelopeOptions = create(null)
    if (options && typeof options === 'object') {
      const names = keys(options)
      for (let i = 0; i < names.length; i++) {
        envelopeOptions[names[i]] = options[names[i]]
      }
    }
    envelopeOptions.customProtocolIpcBlocked = customProtocolIpcFailed
    // Written member by member: the page's values pass through the encoder, the key
    // never shares an object with them.
    const text =
      '{' +
      stringify('cmd') + ':' + stringify(StringCtor(cmd)) +
      member('callback', callback) +
      member('error', error) +
      member('options', envelopeOptions, jsonReplacer) +
      member('payload', payload, jsonReplacer) +
      member('__SHELL_INVOKE_KEY__', __SHELL_INVOKE_KEY__) +
      '}'
    postToChannel(text)
  }

  void osName
  void fetchChannelDataCommand
  defineProperty(internals, 'postMessage', { value: sendIpcMessage })
})()
