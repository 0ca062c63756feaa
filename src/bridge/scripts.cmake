# Page scripts of the bridge, embedded as velquora::bridge::<name>_js.
set(bridge_scripts
  init ipc_protocol process_ipc_message metadata bridge freeze_prototype pattern ipc core
  path window api_bundle)
foreach(name IN LISTS bridge_scripts)
  velquora_embed(velquora_bridge velquora::bridge ${name}_js ${CMAKE_CURRENT_SOURCE_DIR}/scripts/${name}.js)
endforeach()
velquora_embed(velquora_bridge velquora::bridge api_core_js ${CMAKE_CURRENT_SOURCE_DIR}/scripts/api/core.js)

# Written alongside by the events work; an empty script stands in until a file exists.
set(bridge_empty_script ${CMAKE_CURRENT_BINARY_DIR}/empty.js)
file(WRITE ${bridge_empty_script} "")
foreach(pair event_dispatcher_js:event_dispatcher.js api_channel_js:api/channel.js api_event_js:api/event.js)
  string(REPLACE ":" ";" parts ${pair})
  list(GET parts 0 symbol)
  list(GET parts 1 file)
  set(path ${CMAKE_CURRENT_SOURCE_DIR}/scripts/${file})
  if(NOT EXISTS ${path})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/scripts)
    set(path ${bridge_empty_script})
  endif()
  velquora_embed(velquora_bridge velquora::bridge ${symbol} ${path})
endforeach()
