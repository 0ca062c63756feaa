#pragma once
// The `updater` plugin: the page's commands `check`, `download`, `install` and
// `download_and_install`, and the `updater` member of the page API. Update records
// and downloaded packages are handed to the page as entries of the calling web
// view's resource table; the network and the installer run on the task pool.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/path.hpp"
#include "bridge/invoke.hpp"
#include "settings/record.hpp"
#include "shell/app.hpp"
#include "update/updater_settings.hpp"

namespace velquora::update {

struct UpdaterPluginOptions {
    // The settings record: the updater settings, the product name and version.
    std::shared_ptr<const settings::Record> record;
    // The CA file trusted besides the system store, asked for at each command
    // (the assembly learns it only when the toolkit is up); empty or unset: none.
    std::function<base::Path()> extra_ca_file;
    // The program's command-line arguments without its path, for the installer.
    std::vector<std::string> process_args;
    // Runs before the installer starts, on the installing worker thread. Unset: the
    // application's exit clean-up, run on the UI thread while the worker waits.
    std::function<void(shell::App&)> before_exit;
};

// What every updater of the program starts from: the updater settings of the
// record (refused as the plugin's initialisation refuses them), the product's
// name and version, trust, process arguments and the before-exit hook.
base::Result<UpdaterEnvironmentPtr> make_updater_environment(shell::App& app,
                                                             const UpdaterPluginOptions& options);

// The plugin, named "updater". Its initialisation reads the updater settings
// and fails as they do (an endpoint that is not https).
std::unique_ptr<bridge::CommandPlugin> make_updater_plugin(UpdaterPluginOptions options);

// The page script that adds `updater` to window.__SHELL__ (also the plugin's
// api_script()).
std::string_view updater_api_script();

}  // namespace velquora::update
