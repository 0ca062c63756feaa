// The `tray` namespace of window.__SHELL__. This program has no tray plugin: the
// calls are made all the same and answered as commands that do not exist.
;(function () {
  const core = __SHELL_IIFE__.core
  const call = (command, args) => core.invoke(`plugin:tray|${command}`, args)

  class TrayIcon extends core.Resource {
    constructor(rid, id) {
      super(rid)
      this.id = id
    }

    static async getById(id) {
      const rid = await call('get_by_id', { id })
      return rid === null || rid === undefined ? null : new TrayIcon(rid, id)
    }

    static async removeById(id) {
      return call('remove_by_id', { id })
    }

    static async new(options = {}) {
      const { icon, menu, action, ...rest } = options
      const handler = new core.Channel()
      if (action) handler.onmessage = action
      const payload = { ...rest, handler }
      if (icon !== undefined) payload.icon = __SHELL_IIFE__.image.transformImage(icon)
      if (menu !== undefined) payload.menu = [menu.rid, menu.kind]
      const [rid, id] = await call('new', { options: payload }).catch((error) => {
        window.__SHELL_INTERNALS__.unregisterCallback(handler.id)
        throw error
      })
      return new TrayIcon(rid, id)
    }

    async setIcon(icon) {
      return call('set_icon', { rid: this.rid, icon: icon ? __SHELL_IIFE__.image.transformImage(icon) : null })
    }

    async setMenu(menu) {
      return call('set_menu', { rid: this.rid, menu: menu ? [menu.rid, menu.kind] : null })
    }

    async setTooltip(tooltip) {
      return call('set_tooltip', { rid: this.rid, tooltip })
    }

    async setTitle(title) {
      return call('set_title', { rid: this.rid, title })
    }

    async setVisible(visible) {
      return call('set_visible', { rid: this.rid, visible })
    }

    async setTempDirPath(path) {
      return call('set_temp_dir_path', { rid: this.rid, path })
    }

    async setIconAsTemplate(asTemplate) {
      return call('set_icon_as_template', { rid: this.rid, asTemplate })
    }

    async setShowMenuOnLeftClick(onLeft) {
      return call('set_show_menu_on_left_click', { rid: this.rid, onLeft })
    }
  }

  __SHELL_IIFE__.tray = { TrayIcon }
})()
