// The `window` namespace of window.__SHELL__.
__SHELL_IIFE__.window = {}
