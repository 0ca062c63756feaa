#pragma once
// The `path` plugin: the user's standard folders by base directory number, the
// application's own folders beneath them, and lexical path operations by the
// platform's rules (bridge/path_rules.hpp). Its page script gives pages the
// platform's separators without a command.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/path.hpp"
#include "bridge/invoke.hpp"

namespace velquora::bridge {

struct PathPluginOptions {
    std::string identifier;      // joined below the per-user folders for the App* ones
    base::Path resource_folder;  // the program's resources: its executable's folder
    std::string page_script;     // render_path_script()
};

inline constexpr std::string_view unknown_base_directory_text =
    "unknown base directory {}: expected a number from 1 to 23";

// The folder of base directory `number` (1 Audio ... 23 Template), as the platform
// names it for the current user. The application's folders (13 to 17) are the
// per-user ones joined with the identifier: AppConfig, AppData, AppLocalData (the
// web view's own data folder), AppCache, and AppLog (AppLocalData/logs).
base::Result<base::Path> base_directory(std::int64_t number, const PathPluginOptions& options);

std::unique_ptr<CommandPlugin> make_path_plugin(PathPluginOptions options);

}  // namespace velquora::bridge
