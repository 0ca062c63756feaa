// The `image` namespace of window.__SHELL__: images held natively (in the web
// view's resource table) and read back on demand.
;(function () {
  const core = __SHELL_IIFE__.core
  const call = (command, args) => core.invoke(`plugin:image|${command}`, args)

  // Bytes as the commands take them: an array of numbers (a Uint8Array becomes
  // one through the payload encoder).
  function bytesOf(value) {
    if (value instanceof ArrayBuffer) return new Uint8Array(value)
    if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength)
    return value
  }

  class Image extends core.Resource {
    constructor(rid) {
      super(rid)
    }

    // From straight RGBA pixels: width * height * 4 bytes, rows top to bottom.
    static async new(rgba, width, height) {
      return new Image(await call('new', { rgba: bytesOf(rgba), width, height }))
    }

    // From the bytes of a PNG or ICO file.
    static async fromBytes(bytes) {
      return new Image(await call('from_bytes', { bytes: bytesOf(bytes) }))
    }

    // From a PNG or ICO file on the user's disk.
    static async fromPath(path) {
      return new Image(await call('from_path', { path }))
    }

    async rgba() {
      const data = await call('rgba', { rid: this.rid })
      return new Uint8Array(data)
    }

    async size() {
      return call('size', { rid: this.rid })
    }
  }

  // What commands that take an image accept: an Image as its rid, other values as given.
  function transformImage(image) {
    return image instanceof Image ? image.rid : image
  }

  __SHELL_IIFE__.image = { Image, transformImage }
})()
