// The `webviewWindow` namespace of window.__SHELL__.
__SHELL_IIFE__.webviewWindow = {}
