#pragma once
// The `window` command group: what a page may learn about, and do to, the
// program's windows, by label. Sizes and positions
// travel in physical pixels as {x, y} and {width, height}; monitors as
// {name, position, size, scaleFactor, workArea: {position, size}}.
//
// Commands run on the UI thread (they are posted there when they arrive on
// another). The queries pages are granted answer from the toolkit; the setters do
// what their names say where the toolkit can, and the rest answer an error.

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/invoke.hpp"
#include "platform/window.hpp"

namespace velquora::bridge {

// The error of a command this program does not carry out.
std::string not_available(std::string_view command);

nlohmann::json position_json(platform::PhysicalPosition position);
nlohmann::json size_json(platform::PhysicalSize size);
nlohmann::json monitor_json(const platform::Monitor& monitor);

// A {Logical: {...}} or {Physical: {...}} value, in physical pixels at `scale`.
base::Result<platform::PhysicalPosition> physical_position(const nlohmann::json& value, double scale);
base::Result<platform::PhysicalSize> physical_size(const nlohmann::json& value, double scale);

// `drag_region_script`: the page script that turns presses on marked elements
// into window drags and double presses into maximise and restore.
std::unique_ptr<CommandPlugin> make_window_plugin(std::string drag_region_script);

// The `label` a command names, or the caller's own window or web view when it names
// none (the drag-region script sends no label).
base::Result<std::string> target_label(const InvokeRequest& request, std::string_view command,
                                       const std::string& caller);

// Runs `command` on the UI thread: at once when called there, else posted.
void on_ui_thread(shell::App& app, std::move_only_function<void()> command);

}  // namespace velquora::bridge
