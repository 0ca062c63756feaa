// The `app` namespace of window.__SHELL__: what the program tells about itself,
// and application-wide actions.
;(function () {
  const core = __SHELL_IIFE__.core
  const call = (command, args) => core.invoke(`plugin:app|${command}`, args)

  // The kinds of package `getBundleType` answers with.
  const BundleType = Object.freeze({
    Deb: 'deb',
    Rpm: 'rpm',
    AppImage: 'appimage',
    Msi: 'msi',
    Nsis: 'nsis'
  })

  async function defaultWindowIcon() {
    const rid = await call('default_window_icon')
    return rid === null || rid === undefined ? null : new __SHELL_IIFE__.image.Image(rid)
  }

  __SHELL_IIFE__.app = {
    BundleType,
    getVersion: () => call('version'),
    getName: () => call('name'),
    getShellVersion: () => call('shell_version'),
    getIdentifier: () => call('identifier'),
    getBundleType: () => call('bundle_type'),
    show: () => call('app_show'),
    hide: () => call('app_hide'),
    defaultWindowIcon,
    fetchDataStoreIdentifiers: () => call('fetch_data_store_identifiers'),
    removeDataStore: (uuid) => call('remove_data_store', { uuid }),
    setTheme: (theme) => call('set_app_theme', { theme }),
    setDockVisibility: (visible) => call('set_dock_visibility', { visible })
  }
})()
