// The `menu` namespace of window.__SHELL__.
__SHELL_IIFE__.menu = {}
