#pragma once
// The setup steps, run once on the UI thread when the main window exists.

#include <memory>

#include "settings/record.hpp"
#include "shell/app.hpp"

namespace velquora::app {

inline constexpr std::string_view main_window_label = "main";

shell::SetupStep make_setup(std::shared_ptr<const settings::Record> record);

// The probe step alone: when the service cannot be reached, the main window shows
// the offline page.
base::Result<void> probe_service(shell::App& app, const settings::Record& record);

}  // namespace velquora::app
