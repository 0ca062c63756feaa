// The `menu` namespace of window.__SHELL__: native menus and items that live in
// this web view's resource table. Items made with an `action` hear their choice
// through a channel whose messages are the item's id.
__SHELL_IIFE__.menu = (function () {
  'use strict'
  const core = __SHELL_IIFE__.core
  const invoke = core.invoke

  // An icon is passed on as given, an image object by its rid.
  function iconValue(icon) {
    return icon && typeof icon === 'object' && 'rid' in icon ? icon.rid : icon
  }

  // Options as the native side reads them: the action becomes a channel, nested
  // items become [rid, kind] when they already exist, or options of their own.
  function nativeOptions(options) {
    const out = Object.assign({}, options)
    const handler = new core.Channel()
    if (typeof out.action === 'function') {
      handler.onmessage = out.action
    }
    delete out.action
    if (out.icon) {
      out.icon = iconValue(out.icon)
    }
    if (out.item && typeof out.item === 'object' && out.item.About && out.item.About.icon) {
      out.item = { About: Object.assign({}, out.item.About, { icon: iconValue(out.item.About.icon) }) }
    }
    if (Array.isArray(out.items)) {
      out.items = out.items.map(itemValue)
    }
    return { options: out, handler }
  }

  function itemValue(item) {
    if (item instanceof MenuItemBase) {
      return [item.rid, item.kind]
    }
    const prepared = nativeOptions(item)
    prepared.options.handler = prepared.handler
    return prepared.options
  }

  async function newMenu(kind, options) {
    if (options && typeof options === 'object') {
      const prepared = nativeOptions(options)
      return invoke('plugin:menu|new', { kind, options: prepared.options, handler: prepared.handler })
    }
    return invoke('plugin:menu|new', { kind, handler: new core.Channel() })
  }

  const constructors = {}

  function itemFromTriple([rid, id, kind]) {
    const Kind = constructors[kind]
    return Kind ? new Kind(rid, id) : null
  }

  class MenuItemBase extends core.Resource {
    #id
    #kind
    constructor(rid, id, kind) {
      super(rid)
      this.#id = id
      this.#kind = kind
    }
    get id() {
      return this.#id
    }
    get kind() {
      return this.#kind
    }
    args(extra) {
      return Object.assign({ rid: this.rid, kind: this.kind }, extra)
    }
  }

  // The members of Menu and Submenu that manage their items.
  class MenuItemContainer extends MenuItemBase {
    async append(items) {
      return invoke('plugin:menu|append', this.args({ items: listOf(items) }))
    }
    async prepend(items) {
      return invoke('plugin:menu|prepend', this.args({ items: listOf(items) }))
    }
    async insert(items, position) {
      return invoke('plugin:menu|insert', this.args({ items: listOf(items), position }))
    }
    async remove(item) {
      return invoke('plugin:menu|remove', this.args({ item: [item.rid, item.kind] }))
    }
    async removeAt(position) {
      const triple = await invoke('plugin:menu|remove_at', this.args({ position }))
      return triple ? itemFromTriple(triple) : null
    }
    async items() {
      const triples = await invoke('plugin:menu|items', this.args())
      return triples.map(itemFromTriple)
    }
    async get(id) {
      const triple = await invoke('plugin:menu|get', this.args({ id }))
      return triple ? itemFromTriple(triple) : null
    }
    async popup(at, window) {
      return invoke('plugin:menu|popup', this.args({ window: windowLabel(window), at: positionValue(at) }))
    }
  }

  function listOf(items) {
    return (Array.isArray(items) ? items : [items]).map(itemValue)
  }

  function windowLabel(window) {
    if (!window) {
      return null
    }
    return typeof window === 'string' ? window : window.label
  }

  // Positions travel tagged: { Logical: {x, y} } or { Physical: {x, y} }.
  function positionValue(at) {
    if (!at) {
      return null
    }
    const plain = JSON.parse(JSON.stringify(at))
    if (plain && (plain.Logical || plain.Physical)) {
      return plain
    }
    const dpi = __SHELL_IIFE__.dpi || {}
    const physical =
      (dpi.PhysicalPosition && at instanceof dpi.PhysicalPosition) || at.type === 'Physical'
    return physical ? { Physical: { x: plain.x, y: plain.y } } : { Logical: { x: plain.x, y: plain.y } }
  }

  function previousMenu(pair) {
    return pair ? new Menu(pair[0], pair[1]) : null
  }

  class Menu extends MenuItemContainer {
    constructor(rid, id) {
      super(rid, id, 'Menu')
    }
    static async new(options) {
      const [rid, id] = await newMenu('Menu', options)
      return new Menu(rid, id)
    }
    static async default() {
      const [rid, id] = await invoke('plugin:menu|create_default')
      return new Menu(rid, id)
    }
    async setAsAppMenu() {
      return previousMenu(await invoke('plugin:menu|set_as_app_menu', this.args()))
    }
    async setAsWindowMenu(window) {
      return previousMenu(
        await invoke('plugin:menu|set_as_window_menu', this.args({ window: windowLabel(window) }))
      )
    }
  }

  // Text and enabled state, shared by the items and submenus.
  const textMembers = {
    async text() {
      return invoke('plugin:menu|text', this.args())
    },
    async setText(text) {
      return invoke('plugin:menu|set_text', this.args({ text }))
    }
  }
  const enabledMembers = {
    async isEnabled() {
      return invoke('plugin:menu|is_enabled', this.args())
    },
    async setEnabled(enabled) {
      return invoke('plugin:menu|set_enabled', this.args({ enabled }))
    }
  }
  const acceleratorMembers = {
    async setAccelerator(accelerator) {
      return invoke('plugin:menu|set_accelerator', this.args({ accelerator }))
    }
  }
  const iconMembers = {
    async setIcon(icon) {
      return invoke('plugin:menu|set_icon', this.args({ icon: iconValue(icon) }))
    }
  }

  class Submenu extends MenuItemContainer {
    constructor(rid, id) {
      super(rid, id, 'Submenu')
    }
    static async new(options) {
      const [rid, id] = await newMenu('Submenu', options)
      return new Submenu(rid, id)
    }
    // The application's Window and Help menus exist on macOS only.
    async setAsWindowsMenuForNSApp() {
      return invoke('plugin:menu|set_as_windows_menu_for_nsapp', this.args())
    }
    async setAsHelpMenuForNSApp() {
      return invoke('plugin:menu|set_as_help_menu_for_nsapp', this.args())
    }
  }
  Object.assign(Submenu.prototype, textMembers, enabledMembers, iconMembers)

  class MenuItem extends MenuItemBase {
    constructor(rid, id) {
      super(rid, id, 'MenuItem')
    }
    static async new(options) {
      const [rid, id] = await newMenu('MenuItem', options)
      return new MenuItem(rid, id)
    }
  }
  Object.assign(MenuItem.prototype, textMembers, enabledMembers, acceleratorMembers)

  class CheckMenuItem extends MenuItemBase {
    constructor(rid, id) {
      super(rid, id, 'Check')
    }
    static async new(options) {
      const [rid, id] = await newMenu('Check', options)
      return new CheckMenuItem(rid, id)
    }
    async isChecked() {
      return invoke('plugin:menu|is_checked', this.args())
    }
    async setChecked(checked) {
      return invoke('plugin:menu|set_checked', this.args({ checked }))
    }
  }
  Object.assign(CheckMenuItem.prototype, textMembers, enabledMembers, acceleratorMembers)

  class IconMenuItem extends MenuItemBase {
    constructor(rid, id) {
      super(rid, id, 'Icon')
    }
    static async new(options) {
      const [rid, id] = await newMenu('Icon', options)
      return new IconMenuItem(rid, id)
    }
  }
  Object.assign(IconMenuItem.prototype, textMembers, enabledMembers, acceleratorMembers, iconMembers)

  class PredefinedMenuItem extends MenuItemBase {
    constructor(rid, id) {
      super(rid, id, 'Predefined')
    }
    static async new(options) {
      const [rid, id] = await newMenu('Predefined', options)
      return new PredefinedMenuItem(rid, id)
    }
  }
  Object.assign(PredefinedMenuItem.prototype, textMembers)

  Object.assign(constructors, {
    Menu,
    Submenu,
    MenuItem,
    Predefined: PredefinedMenuItem,
    Check: CheckMenuItem,
    Icon: IconMenuItem
  })

  return {
    Menu,
    Submenu,
    MenuItem,
    CheckMenuItem,
    IconMenuItem,
    PredefinedMenuItem,
    itemFromKind: itemFromTriple
  }
})()
