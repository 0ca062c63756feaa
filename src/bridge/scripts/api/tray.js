// The `tray` namespace of window.__SHELL__.
__SHELL_IIFE__.tray = {}
