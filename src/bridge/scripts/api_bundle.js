;(function () {
  'use strict'
  const __SHELL_IIFE__ = {}
  __RAW_core_api__
  __RAW_channel_api__
  __RAW_event_api__
  window.__SHELL__ = __SHELL_IIFE__
})()
