// Sizes and positions in logical pixels (physical ones divided by the scale factor)
// or physical pixels. Each serialises for commands as {width, height} or {x, y};
// the Size and Position wrappers add the unit: {Logical: {…}} or {Physical: {…}}.
;(function () {
  const SERIALIZE_TO_IPC_FN = '__SHELL_TO_IPC_KEY__'

  // new X(a, b), or new X({ a, b }), or new X({ Logical|Physical: { a, b } }).
  function pair(args, first, second, unit) {
    if (args.length === 1) {
      const from = args[0] && args[0][unit] ? args[0][unit] : args[0]
      return [from[first], from[second]]
    }
    return [args[0], args[1]]
  }

  class LogicalSize {
    type = 'Logical'
    constructor(...args) {
      ;[this.width, this.height] = pair(args, 'width', 'height', 'Logical')
    }
    toPhysical(scaleFactor) {
      return new PhysicalSize(this.width * scaleFactor, this.height * scaleFactor)
    }
    toLogical() {
      return this
    }
    [SERIALIZE_TO_IPC_FN]() {
      return { width: this.width, height: this.height }
    }
    toJSON() {
      return this[SERIALIZE_TO_IPC_FN]()
    }
  }

  class PhysicalSize {
    type = 'Physical'
    constructor(...args) {
      ;[this.width, this.height] = pair(args, 'width', 'height', 'Physical')
    }
    toLogical(scaleFactor) {
      return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor)
    }
    toPhysical() {
      return this
    }
    [SERIALIZE_TO_IPC_FN]() {
      return { width: this.width, height: this.height }
    }
    toJSON() {
      return this[SERIALIZE_TO_IPC_FN]()
    }
  }

  class LogicalPosition {
    type = 'Logical'
    constructor(...args) {
      ;[this.x, this.y] = pair(args, 'x', 'y', 'Logical')
    }
    toPhysical(scaleFactor) {
      return new PhysicalPosition(this.x * scaleFactor, this.y * scaleFactor)
    }
    toLogical() {
      return this
    }
    [SERIALIZE_TO_IPC_FN]() {
      return { x: this.x, y: this.y }
    }
    toJSON() {
      return this[SERIALIZE_TO_IPC_FN]()
    }
  }

  class PhysicalPosition {
    type = 'Physical'
    constructor(...args) {
      ;[this.x, this.y] = pair(args, 'x', 'y', 'Physical')
    }
    toLogical(scaleFactor) {
      return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor)
    }
    toPhysical() {
      return this
    }
    [SERIALIZE_TO_IPC_FN]() {
      return { x: this.x, y: this.y }
    }
    toJSON() {
      return this[SERIALIZE_TO_IPC_FN]()
    }
  }

  // A size in either unit, tagged with it for commands.
  class Size {
    constructor(size) {
      this.size = size
    }
    toLogical(scaleFactor) {
      return this.size instanceof LogicalSize ? this.size : this.size.toLogical(scaleFactor)
    }
    toPhysical(scaleFactor) {
      return this.size instanceof PhysicalSize ? this.size : this.size.toPhysical(scaleFactor)
    }
    [SERIALIZE_TO_IPC_FN]() {
      return { [this.size.type]: { width: this.size.width, height: this.size.height } }
    }
    toJSON() {
      return this[SERIALIZE_TO_IPC_FN]()
    }
  }

  class Position {
    constructor(position) {
      this.position = position
    }
    toLogical(scaleFactor) {
      return this.position instanceof LogicalPosition ? this.position : this.position.toLogical(scaleFactor)
    }
    toPhysical(scaleFactor) {
      return this.position instanceof PhysicalPosition ? this.position : this.position.toPhysical(scaleFactor)
    }
    [SERIALIZE_TO_IPC_FN]() {
      return { [this.position.type]: { x: this.position.x, y: this.position.y } }
    }
    toJSON() {
      return this[SERIALIZE_TO_IPC_FN]()
    }
  }

  __SHELL_IIFE__.dpi = { LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition, Size, Position }
})()
