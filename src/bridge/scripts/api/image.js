// The `image` namespace of window.__SHELL__.
__SHELL_IIFE__.image = {}
