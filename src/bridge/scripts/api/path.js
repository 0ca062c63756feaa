// The `path` namespace of window.__SHELL__: the user's folders by base directory
// and path operations by the platform's rules, all answered natively. The
// separators come from the path plugin's page script, without a command.
;(function () {
  const core = __SHELL_IIFE__.core
  const call = (command, args) => core.invoke(`plugin:path|${command}`, args)

  const BaseDirectory = Object.freeze({
    Audio: 1,
    Cache: 2,
    Config: 3,
    Data: 4,
    LocalData: 5,
    Document: 6,
    Download: 7,
    Picture: 8,
    Public: 9,
    Video: 10,
    Resource: 11,
    Temp: 12,
    AppConfig: 13,
    AppData: 14,
    AppLocalData: 15,
    AppCache: 16,
    AppLog: 17,
    Desktop: 18,
    Executable: 19,
    Font: 20,
    Home: 21,
    Runtime: 22,
    Template: 23
  })

  const dir = (directory) => () => call('resolve_directory', { directory })
  const separators = () => window.__SHELL_INTERNALS__.plugins.path

  __SHELL_IIFE__.path = {
    BaseDirectory,
    audioDir: dir(BaseDirectory.Audio),
    cacheDir: dir(BaseDirectory.Cache),
    configDir: dir(BaseDirectory.Config),
    dataDir: dir(BaseDirectory.Data),
    localDataDir: dir(BaseDirectory.LocalData),
    documentDir: dir(BaseDirectory.Document),
    downloadDir: dir(BaseDirectory.Download),
    pictureDir: dir(BaseDirectory.Picture),
    publicDir: dir(BaseDirectory.Public),
    videoDir: dir(BaseDirectory.Video),
    resourceDir: dir(BaseDirectory.Resource),
    resolveResource: (resourcePath) =>
      call('resolve_directory', { directory: BaseDirectory.Resource, path: resourcePath }),
    tempDir: dir(BaseDirectory.Temp),
    appConfigDir: dir(BaseDirectory.AppConfig),
    appDataDir: dir(BaseDirectory.AppData),
    appLocalDataDir: dir(BaseDirectory.AppLocalData),
    appCacheDir: dir(BaseDirectory.AppCache),
    appLogDir: dir(BaseDirectory.AppLog),
    desktopDir: dir(BaseDirectory.Desktop),
    executableDir: dir(BaseDirectory.Executable),
    fontDir: dir(BaseDirectory.Font),
    homeDir: dir(BaseDirectory.Home),
    runtimeDir: dir(BaseDirectory.Runtime),
    templateDir: dir(BaseDirectory.Template),
    sep: () => separators().sep,
    delimiter: () => separators().delimiter,
    resolve: (...paths) => call('resolve', { paths }),
    normalize: (path) => call('normalize', { path }),
    join: (...paths) => call('join', { paths }),
    dirname: (path) => call('dirname', { path }),
    extname: (path) => call('extname', { path }),
    basename: (path, ext) => call('basename', { path, ext }),
    isAbsolute: (path) => call('is_absolute', { path })
  }
})()
