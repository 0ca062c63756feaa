#pragma once
// The setup steps, run once on the UI thread when the main window exists.

#include <memory>

#include "app/menus.hpp"
#include "settings/record.hpp"
#include "shell/app.hpp"

namespace velquora::app {

inline constexpr std::string_view main_window_label = "main";

// The steps in order: deep links reported and listened for, the service probed, the
// menus built last. `check_for_updates` starts the update flow of the Settings menu.
shell::SetupStep make_setup(std::shared_ptr<const settings::Record> record, UpdateStarter check_for_updates);

// The probe step alone: when the service cannot be reached, the main window shows
// the offline page.
base::Result<void> probe_service(shell::App& app, const settings::Record& record);

}  // namespace velquora::app
