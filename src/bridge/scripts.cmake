# Page scripts of the bridge, embedded as velquora::bridge::<name>_js.
set(bridge_scripts
  init ipc_protocol metadata bridge freeze_prototype pattern ipc core
  path window api_bundle event_dispatcher)
foreach(name IN LISTS bridge_scripts)
  velquora_embed(velquora_bridge velquora::bridge ${name}_js ${CMAKE_CURRENT_SOURCE_DIR}/scripts/${name}.js)
endforeach()
# A function expression that ipc_protocol.js takes in, not a script of its own.
velquora_embed(velquora_bridge velquora::bridge process_ipc_message_js
  ${CMAKE_CURRENT_SOURCE_DIR}/scripts/process_ipc_message.js AS_IS)
# The global API's parts, embedded as velquora::bridge::api_<name>_js.
foreach(name core channel event dpi path app image menu tray window webview webview_window mocks)
  velquora_embed(velquora_bridge velquora::bridge api_${name}_js ${CMAKE_CURRENT_SOURCE_DIR}/scripts/api/${name}.js)
endforeach()
