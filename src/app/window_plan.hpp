#pragma once
// Turns the window records of the settings into what the runtime creates.

#include <vector>

#include "base/error.hpp"
#include "settings/record.hpp"
#include "shell/app.hpp"

namespace velquora::app {

// Every window record whose `create` is set, in record order, with its resolved
// first page and the default window icon. `asset_base` is the asset scheme's own
// URL, the base when no front-end URL is set.
// What the toolkit is asked for one window record: every key the toolkit knows, and
// the record's default icon.
platform::WindowOptions window_options(const settings::WindowSettings& window,
                                       const settings::Record& record);

base::Result<std::vector<shell::WindowPlan>> plan_windows(const settings::Record& record,
                                                          const base::Url& asset_base);

}  // namespace velquora::app
