/*
 * Builds the program's settings record from compiled-in values and works out which URL a window
 * loads. materialise() checks the version, both URLs and the icon size before it allocates the
 * record, so a caller gets either a filled record or the first error. The record is handed out as
 * a shared pointer to const. Pointers from window() and plugin() lead into it and are valid only
 * while it lives.
 */
#include "settings/record.hpp"

#include <utility>

#include "settings/build_inputs.hpp"

namespace velquora::settings {
namespace detail {
// resources/icons/32x32.rgba, embedded by CMake.
extern const std::string_view default_icon_rgba;
}  // namespace detail

namespace {

constexpr std::string_view product_name = "Velquora";
constexpr std::string_view main_label = "main";
// In pixels; materialise() derives the required icon length from it, 32 * 32 * 4 = 4096 bytes.
constexpr std::uint32_t icon_side = 32;

WindowSettings main_window()
{
    WindowSettings w;
    w.label = main_label;
    w.create = true;
    // This exact path is the one resolve_window_url() maps to the base URL itself instead of
    // joining it.
    w.url = AppUrl{"index.html"};
    w.title = "Velquora Desktop App";
    w.width = 1024.0;
    w.height = 900.0;
    w.maximized = true;
    w.content_protected = true;
    w.zoom_hotkeys_enabled = true;
    w.resizable = true;
    w.maximizable = true;
    w.minimizable = true;
    w.closable = true;
    w.decorations = true;
    w.visible = true;
    w.focus = true;
    w.focusable = true;
    w.shadow = true;
    w.drag_drop_enabled = true;
    w.allow_link_preview = true;
    // Everything else keeps its "false", "not set" or default-style value.
    return w;
}

// `what` only labels the error message, so that a bad service URL can be told from a bad manifest
// URL.
base::Result<base::Url> parse_url(std::string_view what, std::string_view text)
{
    auto url = base::Url::parse(text);
    if (!url)
        return base::fail("invalid {} \"{}\": {}", what, text, url.error().text());
    return url;
}

}  // namespace

BuildInputs compiled_inputs()
{
    // Filled by position, not by name, so this order has to follow the declaration of BuildInputs.
    return {build_inputs::version,     build_inputs::app_id,        build_inputs::service_url,
            build_inputs::update_url,  build_inputs::update_pubkey, build_inputs::build_code,
            build_inputs::extra_ca_pem};
}

base::Result<std::shared_ptr<const Record>> Record::materialise()
{
    return materialise(compiled_inputs());
}

base::Result<std::shared_ptr<const Record>> Record::materialise(const BuildInputs& in)
{
    auto version = base::Version::parse(in.version);
    if (!version)
        return base::fail("invalid package version \"{}\": {}", in.version, version.error().text());
    auto service = parse_url("service URL", in.service_url);
    if (!service)
        return std::unexpected(service.error());
    auto update = parse_url("update manifest URL", in.update_url);
    if (!update)
        return std::unexpected(update.error());
    // The icon set below pairs these bytes with a fixed 32x32 size, so any other length would
    // contradict its dimensions.
    if (detail::default_icon_rgba.size() != icon_side * icon_side * 4)
        return base::fail("the default window icon has {} bytes, not {}", detail::default_icon_rgba.size(),
                          icon_side * icon_side * 4);

    std::shared_ptr<Record> r(new Record);
    r->package_ = {std::string(product_name), std::move(*version)};
    r->identifier_ = in.app_id;
    r->windows_.push_back(main_window());
    r->front_end_ = {*service, *service, false};
    // Nested braces of string-keyed pairs become JSON objects; json::array() makes the one-element
    // lists arrays explicitly. The endpoint is taken from the parsed URL's href(), not from the
    // raw input text.
    r->plugins_ = {
        {"deep-link", {{"desktop", {{"schemes", nlohmann::json::array({"velquora"})}}}}},
        {"updater",
         {{"endpoints", nlohmann::json::array({std::string(update->href())})},
          {"pubkey", std::string(in.update_pubkey)}}},
    };
    r->icons_ = {"icons/32x32.png",      "icons/64x64.png", "icons/128x128.png",
                 "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};
    r->default_icon_ = {icon_side,
                        icon_side,
                        {reinterpret_cast<const std::uint8_t*>(detail::default_icon_rgba.data()),
                         detail::default_icon_rgba.size()}};
    r->build_code_ = in.build_code;
    r->extra_ca_pem_ = in.extra_ca_pem;
    return r;
}

// Labels are compared exactly and the first match wins; an unknown label gives null.
const WindowSettings* Record::window(std::string_view label) const
{
    for (const auto& w : windows_)
        if (w.label == label)
            return &w;
    return nullptr;
}

const nlohmann::json* Record::plugin(std::string_view name) const
{
    auto it = plugins_.find(name);
    // Dereferencing a JSON object's iterator yields the value, not a key and value pair, so this
    // is the address of the plugin's own configuration.
    return it == plugins_.end() ? nullptr : &*it;
}

// The record's front-end URL takes precedence; `asset_base` serves only when that is not set.
base::Result<base::Url> Record::window_url(const WindowSettings& window, const base::Url& asset_base) const
{
    return resolve_window_url(window.url, front_end_.url, asset_base);
}

base::Result<base::Url> resolve_window_url(const WindowUrl& url, const std::optional<base::Url>& front_end,
                                           const base::Url& asset_base)
{
    // A full URL is returned as it is, without looking at either base. The std::get below relies
    // on AppUrl being the only other alternative, since it throws on a mismatch.
    if (const auto* absolute = std::get_if<base::Url>(&url))
        return *absolute;
    const auto& path = std::get<AppUrl>(url).path;
    const base::Url& base = front_end ? *front_end : asset_base;
    // "index.html" names the front end itself: the service URL is loaded as it stands.
    if (path == "index.html")
        return base;
    return base.join(path);
}

}  // namespace velquora::settings
