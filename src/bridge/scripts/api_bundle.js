;(function () {
  'use strict'
  const __SHELL_IIFE__ = {}
  __RAW_core_api__
  __RAW_channel_api__
  __RAW_event_api__
  __RAW_dpi_api__
  __RAW_path_api__
  __RAW_app_api__
  __RAW_image_api__
  __RAW_menu_api__
  __RAW_tray_api__
  __RAW_window_api__
  __RAW_webview_api__
  __RAW_webview_window_api__
  __RAW_mocks_api__
  window.__SHELL__ = __SHELL_IIFE__
})()
