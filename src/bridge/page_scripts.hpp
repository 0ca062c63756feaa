#pragma once
// The scripts every document of a web view receives before its own, in order:
// flag and internals object, invoke transport, labels, bridge closure (pattern,
// dispatcher, core functions, event dispatcher), one script per plugin that has
// one, then the global API bundles. (The message channel itself comes first, from
// the web view layer.)

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/app.hpp"

namespace velquora::bridge {

// Values that depend on the platform the program is built for.
struct ScriptPlatform {
    std::string_view os_name;         // "linux", "windows"
    std::string_view path_separator;  // "/" or "\"
    std::string_view path_delimiter;  // ":" or ";"
};
[[nodiscard]] ScriptPlatform script_platform();

// A `__TEMPLATE_…__` value: JSON.parse('…') of the value's JSON text, backslashes
// and single quotes escaped.
std::string template_expression(const nlohmann::json& value);

// Replaces every occurrence of each placeholder, in the order given.
std::string fill_template(std::string_view text,
                          const std::vector<std::pair<std::string, std::string>>& values);

// The invoke transport script, rendered once per process.
std::string render_invoke_script(std::string_view invoke_key, const ScriptPlatform& platform);

// The `path` plugin's script with the platform's separators.
std::string render_path_script(const ScriptPlatform& platform);
// The `window` plugin's drag-region script.
std::string render_window_script(const ScriptPlatform& platform);

class PageScripts {
  public:
    PageScripts(std::string invoke_script, ScriptPlatform platform, bool freeze_prototype, bool global_api);

    // Takes the page and API scripts of the registered plugins, in registration
    // order. Called once the plugins are known (when the application is built).
    void collect(const shell::App& app);

    // The list for one web view.
    [[nodiscard]] std::vector<std::string> for_web_view(const shell::WebViewContext& context,
                                                        bool use_https_scheme) const;

  private:
    std::string invoke_script_;
    ScriptPlatform platform_;
    bool freeze_prototype_;
    bool global_api_;
    std::string api_bundle_;  // the global API scripts filled in, when on
    std::vector<std::string> plugin_scripts_;
    std::vector<std::string> api_scripts_;
};

}  // namespace velquora::bridge
