function (message) {
  // Bytes travel as the request body itself; everything else as JSON text. An
  // array holds byte values (the form bytes take in scripts going the other way):
  // handed to fetch as it is, it would be sent as its comma-joined text.
  if (isArray(message)) {
    return { contentType: 'application/octet-stream', data: new Uint8ArrayCtor(message) }
  }
  if (message instanceof ArrayBufferCtor || isArrayBufferView(message)) {
    return { contentType: 'application/octet-stream', data: message }
  }
  return { contentType: 'application/json', data: stringify(message, jsonReplacer) }
}
