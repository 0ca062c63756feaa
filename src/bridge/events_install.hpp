#pragma once
// Wiring events into the application.
//
// install_events() manages one Events value on the builder (App::state<Events>())
// and takes three of the builder's hooks for the built-in window events:
// on_window_event, on_close_requested and on_web_view_created (each hook holds one
// handler, so nothing else may set them). It returns the `event` plugin without
// registering it: the caller registers it at its place among the built-in plugins.
// The plugin's page script is its page_script() (scripts/event_plugin.js); the
// dispatcher (scripts/event_dispatcher.js) and the page API fragments
// (scripts/api/event.js, scripts/api/channel.js) are left to the script assembly.
//
// Built-in window events: resize, move, focus, blur, scale-change, theme-changed,
// the four file-drag events and destroyed go to the window's listeners (window_event_filter). A close
// request is cancelled when a page listener for `shell://close-requested` targets
// that window ("Window" or "WebviewWindow" with its label); the event is emitted
// either way. window-created and webview-created go to every listener.

#include <memory>

#include "bridge/event_plugin.hpp"
#include "bridge/events.hpp"
#include "shell/app.hpp"

namespace velquora::bridge {

[[nodiscard]] std::unique_ptr<EventPlugin> install_events(shell::AppBuilder& builder);

// Delivers scripts to the application's web views by label: at once on the UI
// thread, posted to it from any other thread (web views are looked up there only).
[[nodiscard]] ScriptSink web_view_sink(shell::App& app);

// The event name and payload of a window event.
struct WindowEventMessage {
    std::string_view name;
    nlohmann::json payload;
};
[[nodiscard]] WindowEventMessage window_event_message(const platform::WindowEvent& event);

}  // namespace velquora::bridge
