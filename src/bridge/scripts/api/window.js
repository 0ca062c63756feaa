// Windows by label: a Window's methods invoke the `window` commands with the
// window's label (and the value for setters); monitors and the pointer's position
// come back in physical pixels.
;(function () {
  const { invoke } = __SHELL_IIFE__.core
  const { PhysicalPosition, PhysicalSize, Size, Position } = __SHELL_IIFE__.dpi
  const events = __SHELL_IIFE__.event

  const command = (name, args) => invoke(`plugin:window|${name}`, args)

  function toMonitor(monitor) {
    return monitor === null
      ? null
      : {
          name: monitor.name,
          scaleFactor: monitor.scaleFactor,
          position: new PhysicalPosition(monitor.position),
          size: new PhysicalSize(monitor.size),
          workArea: {
            position: new PhysicalPosition(monitor.workArea.position),
            size: new PhysicalSize(monitor.workArea.size)
          }
        }
  }

  const asSize = (size) => (size instanceof Size || !size ? size : new Size(size))
  const asPosition = (position) => (position instanceof Position || !position ? position : new Position(position))

  class CloseRequestedEvent {
    #prevented = false
    constructor(event) {
      this.event = event.event
      this.id = event.id
    }
    preventDefault() {
      this.#prevented = true
    }
    isPreventDefault() {
      return this.#prevented
    }
  }

  class Window {
    // A Window for an existing window is made with { skip: true }; any other asks
    // for a new window, which reports shell://created or shell://error to itself.
    constructor(label, options = {}) {
      this.label = label
      this.listeners = Object.create(null)
      if (!options.skip) {
        command('create', { options: { ...options, label } })
          .then(() => this.emit('shell://created'))
          .catch((error) => this.emit('shell://error', error))
      }
    }

    static async getByLabel(label) {
      return (await getAllWindows()).find((window) => window.label === label) ?? null
    }
    static getCurrent() {
      return getCurrentWindow()
    }
    static getAll() {
      return getAllWindows()
    }
    static async getFocusedWindow() {
      for (const window of await getAllWindows()) {
        if (await window.isFocused()) return window
      }
      return null
    }

    // Events of this window (and page events sent to it).
    async listen(event, handler) {
      if (this._handleLocal(event, handler)) {
        return () => {
          const list = this.listeners[event]
          list.splice(list.indexOf(handler), 1)
        }
      }
      return events.listen(event, handler, { target: { kind: this._targetKind(), label: this.label } })
    }
    async once(event, handler) {
      if (this._handleLocal(event, handler)) {
        return () => {
          const list = this.listeners[event]
          list.splice(list.indexOf(handler), 1)
        }
      }
      return events.once(event, handler, { target: { kind: this._targetKind(), label: this.label } })
    }
    async emit(event, payload) {
      if (this._emitLocal(event, payload)) return
      return events.emit(event, payload)
    }
    async emitTo(target, event, payload) {
      if (this._emitLocal(event, payload)) return
      return events.emitTo(target, event, payload)
    }
    _targetKind() {
      return 'Window'
    }
    // The creation outcome is this object's own business, never sent natively.
    _handleLocal(event, handler) {
      if (event !== 'shell://created' && event !== 'shell://error') return false
      ;(this.listeners[event] ||= []).push(handler)
      return true
    }
    _emitLocal(event, payload) {
      if (event !== 'shell://created' && event !== 'shell://error') return false
      for (const handler of this.listeners[event] || []) handler({ event, id: -1, payload })
      return true
    }

    _get(name) {
      return command(name, { label: this.label })
    }
    _set(name, value) {
      return command(name, { label: this.label, value })
    }

    scaleFactor() {
      return this._get('scale_factor')
    }
    async innerPosition() {
      return new PhysicalPosition(await this._get('inner_position'))
    }
    async outerPosition() {
      return new PhysicalPosition(await this._get('outer_position'))
    }
    async innerSize() {
      return new PhysicalSize(await this._get('inner_size'))
    }
    async outerSize() {
      return new PhysicalSize(await this._get('outer_size'))
    }
    isFullscreen() {
      return this._get('is_fullscreen')
    }
    isMinimized() {
      return this._get('is_minimized')
    }
    isMaximized() {
      return this._get('is_maximized')
    }
    isFocused() {
      return this._get('is_focused')
    }
    isDecorated() {
      return this._get('is_decorated')
    }
    isResizable() {
      return this._get('is_resizable')
    }
    isMaximizable() {
      return this._get('is_maximizable')
    }
    isMinimizable() {
      return this._get('is_minimizable')
    }
    isClosable() {
      return this._get('is_closable')
    }
    isVisible() {
      return this._get('is_visible')
    }
    isEnabled() {
      return this._get('is_enabled')
    }
    isAlwaysOnTop() {
      return this._get('is_always_on_top')
    }
    title() {
      return this._get('title')
    }
    theme() {
      return this._get('theme')
    }

    center() {
      return this._get('center')
    }
    requestUserAttention(requestType) {
      return this._set('request_user_attention', requestType ?? null)
    }
    setResizable(resizable) {
      return this._set('set_resizable', resizable)
    }
    setEnabled(enabled) {
      return this._set('set_enabled', enabled)
    }
    setMaximizable(maximizable) {
      return this._set('set_maximizable', maximizable)
    }
    setMinimizable(minimizable) {
      return this._set('set_minimizable', minimizable)
    }
    setClosable(closable) {
      return this._set('set_closable', closable)
    }
    setTitle(title) {
      return this._set('set_title', title)
    }
    maximize() {
      return this._get('maximize')
    }
    unmaximize() {
      return this._get('unmaximize')
    }
    toggleMaximize() {
      return this._get('toggle_maximize')
    }
    minimize() {
      return this._get('minimize')
    }
    unminimize() {
      return this._get('unminimize')
    }
    show() {
      return this._get('show')
    }
    hide() {
      return this._get('hide')
    }
    close() {
      return this._get('close')
    }
    destroy() {
      return this._get('destroy')
    }
    setDecorations(decorations) {
      return this._set('set_decorations', decorations)
    }
    setShadow(enable) {
      return this._set('set_shadow', enable)
    }
    setEffects(effects) {
      return this._set('set_effects', effects)
    }
    clearEffects() {
      return this._set('set_effects', null)
    }
    setAlwaysOnTop(alwaysOnTop) {
      return this._set('set_always_on_top', alwaysOnTop)
    }
    setAlwaysOnBottom(alwaysOnBottom) {
      return this._set('set_always_on_bottom', alwaysOnBottom)
    }
    setContentProtected(protected_) {
      return this._set('set_content_protected', protected_)
    }
    setSize(size) {
      return this._set('set_size', asSize(size))
    }
    setMinSize(size) {
      return this._set('set_min_size', size ? asSize(size) : null)
    }
    setMaxSize(size) {
      return this._set('set_max_size', size ? asSize(size) : null)
    }
    setSizeConstraints(constraints) {
      return this._set('set_size_constraints', constraints ?? {})
    }
    setPosition(position) {
      return this._set('set_position', asPosition(position))
    }
    setFullscreen(fullscreen) {
      return this._set('set_fullscreen', fullscreen)
    }
    setSimpleFullscreen(fullscreen) {
      return this._set('set_simple_fullscreen', fullscreen)
    }
    setFocus() {
      return this._get('set_focus')
    }
    setFocusable(focusable) {
      return this._set('set_focusable', focusable)
    }
    setIcon(icon) {
      return this._set('set_icon', icon && typeof icon === 'object' && 'rid' in icon ? icon.rid : icon)
    }
    setSkipTaskbar(skip) {
      return this._set('set_skip_taskbar', skip)
    }
    setCursorGrab(grab) {
      return this._set('set_cursor_grab', grab)
    }
    setCursorVisible(visible) {
      return this._set('set_cursor_visible', visible)
    }
    setCursorIcon(icon) {
      return this._set('set_cursor_icon', icon)
    }
    setBackgroundColor(color) {
      return command('set_background_color', { label: this.label, color })
    }
    setCursorPosition(position) {
      return this._set('set_cursor_position', asPosition(position))
    }
    setIgnoreCursorEvents(ignore) {
      return this._set('set_ignore_cursor_events', ignore)
    }
    startDragging() {
      return this._get('start_dragging')
    }
    startResizeDragging(direction) {
      return this._set('start_resize_dragging', direction)
    }
    setBadgeCount(count) {
      return this._set('set_badge_count', count ?? null)
    }
    setOverlayIcon(icon) {
      return this._set('set_overlay_icon', icon ?? null)
    }
    setProgressBar(state) {
      return this._set('set_progress_bar', state)
    }
    setVisibleOnAllWorkspaces(visible) {
      return this._set('set_visible_on_all_workspaces', visible)
    }
    setTitleBarStyle(style) {
      return this._set('set_title_bar_style', style)
    }
    setTheme(theme) {
      return this._set('set_theme', theme ?? null)
    }

    onResized(handler) {
      return this.listen('shell://resize', (event) => {
        event.payload = new PhysicalSize(event.payload)
        handler(event)
      })
    }
    onMoved(handler) {
      return this.listen('shell://move', (event) => {
        event.payload = new PhysicalPosition(event.payload)
        handler(event)
      })
    }
    // A page that listens keeps the window open; it closes when the handler does
    // not prevent it.
    onCloseRequested(handler) {
      return this.listen('shell://close-requested', async (event) => {
        const request = new CloseRequestedEvent(event)
        await handler(request)
        if (!request.isPreventDefault()) await this.destroy()
      })
    }
    async onFocusChanged(handler) {
      const unlisteners = [
        await this.listen('shell://focus', (event) => handler({ ...event, payload: true })),
        await this.listen('shell://blur', (event) => handler({ ...event, payload: false }))
      ]
      return () => unlisteners.forEach((unlisten) => unlisten())
    }
    onScaleChanged(handler) {
      return this.listen('shell://scale-change', handler)
    }
    onThemeChanged(handler) {
      return this.listen('shell://theme-changed', handler)
    }
    async onDragDropEvent(handler) {
      const kinds = { 'shell://drag-enter': 'enter', 'shell://drag-over': 'over', 'shell://drag-drop': 'drop' }
      const unlisteners = []
      for (const [name, type] of Object.entries(kinds)) {
        unlisteners.push(
          await this.listen(name, (event) =>
            handler({
              ...event,
              payload: { ...event.payload, type, position: new PhysicalPosition(event.payload.position) }
            })
          )
        )
      }
      unlisteners.push(
        await this.listen('shell://drag-leave', (event) => handler({ ...event, payload: { type: 'leave' } }))
      )
      return () => unlisteners.forEach((unlisten) => unlisten())
    }
  }

  function getCurrentWindow() {
    return new Window(window.__SHELL_INTERNALS__.metadata.currentWindow.label, { skip: true })
  }

  async function getAllWindows() {
    const labels = await command('get_all_windows', current())
    return labels.map((label) => new Window(label, { skip: true }))
  }

  // Every window command names a window; these ask about the desktop, from the
  // current one.
  const current = () => ({ label: window.__SHELL_INTERNALS__.metadata.currentWindow.label })

  async function currentMonitor() {
    return toMonitor(await command('current_monitor', current()))
  }
  async function primaryMonitor() {
    return toMonitor(await command('primary_monitor', current()))
  }
  async function monitorFromPoint(x, y) {
    return toMonitor(await command('monitor_from_point', { ...current(), x, y }))
  }
  async function availableMonitors() {
    return (await command('available_monitors', current())).map(toMonitor)
  }
  async function cursorPosition() {
    return new PhysicalPosition(await command('cursor_position', current()))
  }

  __SHELL_IIFE__.window = {
    Window,
    CloseRequestedEvent,
    getCurrentWindow,
    getAllWindows,
    currentMonitor,
    primaryMonitor,
    monitorFromPoint,
    availableMonitors,
    cursorPosition,
    LogicalSize: __SHELL_IIFE__.dpi.LogicalSize,
    PhysicalSize,
    LogicalPosition: __SHELL_IIFE__.dpi.LogicalPosition,
    PhysicalPosition
  }
})()
