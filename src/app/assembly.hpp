#pragma once
// The application's parts as the program puts them together: the page bridge with
// the built-in command groups first, then the application's plugins, its managed
// state, the offline scheme, the page-load hook and the setup steps.

#include <map>
#include <memory>
#include <string>

#include "app/run.hpp"
#include "base/path.hpp"
#include "desktop/single_instance.hpp"
#include "settings/record.hpp"
#include "shell/app.hpp"

namespace velquora::app {

// The program path and then its arguments, as the desktop facilities take them.
std::vector<std::string> process_arguments(const RunOptions& options);

// The start URL of each planned window, by label, which the `shell` scheme needs
// for its allowed origin.
using StartUrls = std::map<std::string, std::string, std::less<>>;

base::Result<shell::AppBuilder> assemble(const RunOptions& options,
                                         std::shared_ptr<const settings::Record> record,
                                         std::shared_ptr<const StartUrls> start_urls,
                                         const base::Path& extra_ca_file,
                                         std::unique_ptr<desktop::SingleInstancePlugin> single_instance);

}  // namespace velquora::app
