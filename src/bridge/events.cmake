# The `event` plugin's page script, returned by EventPlugin::page_script().
velquora_embed(velquora_bridge velquora::bridge event_plugin_script
               ${CMAKE_CURRENT_SOURCE_DIR}/scripts/event_plugin.js)
