function (message) {
  // Bytes travel as the request body itself; everything else as JSON text.
  if (message instanceof ArrayBufferCtor || isArrayBufferView(message) || isArray(message)) {
    return { contentType: 'application/octet-stream', data: message }
  }
  return { contentType: 'application/json', data: stringify(message, jsonReplacer) }
}
