/*
 * Builds the ordered list of scripts for a web view by filling placeholders in embedded JavaScript
 * texts. Work that does not depend on the web view is done ahead: the invoke script is handed to
 * the constructor, the API bundle is filled there, and collect gathers the plugins' scripts.
 * for_web_view then adds the labels and the scheme and joins all parts in their running order.
 * Plugin scripts appear only in lists made after collect has run.
 */
#include "bridge/page_scripts.hpp"

#include "base/json.hpp"
#include "bridge/answer_scripts.hpp"
#include "bridge/invoke.hpp"

namespace velquora::bridge {

// Embedded from src/bridge/scripts/.
extern const std::string_view init_js;
extern const std::string_view ipc_protocol_js;
extern const std::string_view process_ipc_message_js;
extern const std::string_view metadata_js;
extern const std::string_view bridge_js;
extern const std::string_view freeze_prototype_js;
extern const std::string_view pattern_js;
extern const std::string_view ipc_js;
extern const std::string_view core_js;
extern const std::string_view event_dispatcher_js;
extern const std::string_view path_js;
extern const std::string_view window_js;
extern const std::string_view api_bundle_js;
extern const std::string_view api_core_js;
extern const std::string_view api_channel_js;
extern const std::string_view api_event_js;
extern const std::string_view api_dpi_js;
extern const std::string_view api_path_js;
extern const std::string_view api_app_js;
extern const std::string_view api_image_js;
extern const std::string_view api_menu_js;
extern const std::string_view api_tray_js;
extern const std::string_view api_window_js;
extern const std::string_view api_webview_js;
extern const std::string_view api_webview_window_js;
extern const std::string_view api_mocks_js;

namespace {

std::string os_name_value(const ScriptPlatform& platform)
{
    return template_expression(std::string(platform.os_name));
}

// The function scope keeps the script's own `var` and function declarations from becoming globals.
// The text must not end inside a line comment, which would swallow the closing `})();`.
std::string wrap_plugin_script(std::string_view text)
{
    return "(function () { " + std::string(text) + " })();";
}

}  // namespace

std::string template_expression(const nlohmann::json& value)
{
    std::string escaped;
    for (const char c : base::dump_json(value)) {
        // The text is read twice in the page, first as a single-quoted literal and then by
        // JSON.parse, so it needs a second layer of escaping. A lone backslash is `"\\"` as JSON
        // and `"\\\\"` here; the literal gives back `"\\"` and JSON.parse the single backslash.
        if (c == '\\' || c == '\'')
            escaped += '\\';
        escaped += c;
    }
    return "JSON.parse('" + escaped + "')";
}

// Makes one pass per pair over the result of the pass before, so a later placeholder inside an
// earlier value is replaced too. Within a pass the inserted value is not searched again: replacing
// X by XX turns `aXb` into `aXXb` and stops. A placeholder must not be empty, as the search would
// find it at the same place without end.
std::string fill_template(std::string_view text,
                          const std::vector<std::pair<std::string, std::string>>& values)
{
    std::string out(text);
    for (const auto& [placeholder, value] : values) {
        std::string next;
        std::size_t from = 0;
        for (auto at = out.find(placeholder); at != std::string::npos; at = out.find(placeholder, from)) {
            next.append(out, from, at - from);
            next += value;
            from = at + placeholder.size();
        }
        // Copies what follows the last match, or the whole text when there was none.
        next.append(out, from);
        out = std::move(next);
    }
    return out;
}

std::string render_invoke_script(std::string_view invoke_key, const ScriptPlatform& platform)
{
    // The raw function text comes first, so that the placeholders listed after it are also filled
    // where they occur inside it.
    return fill_template(ipc_protocol_js,
                         {{"__RAW_process_ipc_message_fn__", std::string(process_ipc_message_js)},
                          {"__TEMPLATE_os_name__", os_name_value(platform)},
                          {"__TEMPLATE_fetch_channel_data_command__",
                           template_expression(std::string(fetch_channel_data_command))},
                          {"__TEMPLATE_invoke_key__", template_expression(std::string(invoke_key))}});
}

std::string render_path_script(const ScriptPlatform& platform)
{
    return fill_template(
        path_js, {{"__TEMPLATE_sep__", template_expression(std::string(platform.path_separator))},
                  {"__TEMPLATE_delimiter__", template_expression(std::string(platform.path_delimiter))}});
}

std::string render_window_script(const ScriptPlatform& platform)
{
    return fill_template(window_js, {{"__TEMPLATE_os_name__", os_name_value(platform)}});
}

// With `global_api` off the bundle stays empty and is left out of the lists.
PageScripts::PageScripts(std::string invoke_script, ScriptPlatform platform, bool freeze_prototype,
                         bool global_api)
    : invoke_script_(std::move(invoke_script)), platform_(platform), freeze_prototype_(freeze_prototype),
      global_api_(global_api)
{
    // The same for every web view: filled once.
    if (global_api_)
        api_bundle_ = fill_template(api_bundle_js,
                                    {
                                        {"__RAW_core_api__", std::string(api_core_js)},
                                        {"__RAW_channel_api__", std::string(api_channel_js)},
                                        {"__RAW_event_api__", std::string(api_event_js)},
                                        {"__RAW_dpi_api__", std::string(api_dpi_js)},
                                        {"__RAW_path_api__", std::string(api_path_js)},
                                        {"__RAW_app_api__", std::string(api_app_js)},
                                        {"__RAW_image_api__", std::string(api_image_js)},
                                        {"__RAW_menu_api__", std::string(api_menu_js)},
                                        {"__RAW_tray_api__", std::string(api_tray_js)},
                                        {"__RAW_window_api__", std::string(api_window_js)},
                                        {"__RAW_webview_api__", std::string(api_webview_js)},
                                        {"__RAW_webview_window_api__", std::string(api_webview_window_js)},
                                        {"__RAW_mocks_api__", std::string(api_mocks_js)},
                                    });
}

void PageScripts::collect(const shell::App& app)
{
    // Cleared first, so that a repeated call replaces the lists instead of adding each script
    // twice.
    plugin_scripts_.clear();
    api_scripts_.clear();
    for (const auto& plugin : app.plugins()) {
        // A plugin that is not a CommandPlugin gives null here and contributes no scripts.
        const auto* commands = dynamic_cast<const CommandPlugin*>(plugin.get());
        if (commands == nullptr)
            continue;
        if (const auto script = commands->page_script(); !script.empty())
            plugin_scripts_.push_back(wrap_plugin_script(script));
        // Kept unwrapped, unlike the page scripts, and gathered even when the global API is off;
        // for_web_view decides whether to use it.
        if (const auto api = commands->api_script(); !api.empty())
            api_scripts_.emplace_back(api);
    }
}

std::vector<std::string> PageScripts::for_web_view(const shell::WebViewContext& context,
                                                   bool use_https_scheme) const
{
    std::vector<std::string> list;
    list.emplace_back(init_js);
    list.push_back(invoke_script_);
    // dump_json supplies the quotes, so a label `main` becomes the literal `"main"`, with special
    // characters in it escaped.
    list.push_back(fill_template(
        metadata_js, {{"__RAW_window_label__", base::dump_json(nlohmann::json(context.window_label))},
                      {"__RAW_webview_label__", base::dump_json(nlohmann::json(context.webview_label))}}));

    // The nested braces make a JSON object, so the script receives `{"pattern":"brownfield"}` and
    // not a list of two strings.
    const std::string pattern = fill_template(
        pattern_js,
        {{"__TEMPLATE_pattern__", template_expression(nlohmann::json{{"pattern", "brownfield"}})}});
    const std::string ipc =
        fill_template(ipc_js, {{"__TEMPLATE_isolation_origin__", template_expression("")}});
    const std::string core = fill_template(
        core_js,
        {{"__TEMPLATE_os_name__", os_name_value(platform_)},
         {"__TEMPLATE_protocol_scheme__", template_expression(use_https_scheme ? "https" : "http")}});
    // This pass knows only the five names below, so the nested pattern, ipc and core scripts must
    // have their own placeholders filled beforehand. With freezing off, its placeholder is
    // replaced by nothing.
    list.push_back(fill_template(
        bridge_js,
        {{"__RAW_freeze_prototype__", freeze_prototype_ ? std::string(freeze_prototype_js) : std::string()},
         {"__RAW_pattern_script__", pattern},
         {"__RAW_ipc_script__", ipc},
         {"__RAW_core_script__", core},
         {"__RAW_event_initialization_script__", std::string(event_dispatcher_js)}}));

    for (const auto& script : plugin_scripts_)
        list.push_back(script);

    // The bundle goes before the plugins' API scripts, which can therefore build on what it
    // defines.
    if (global_api_) {
        list.push_back(api_bundle_);
        for (const auto& script : api_scripts_)
            list.push_back(script);
    }
    // Drops parts that turned out empty, such as an empty invoke script; the order of the rest is
    // unchanged.
    std::erase_if(list, [](const std::string& script) { return script.empty(); });
    return list;
}

}  // namespace velquora::bridge
