#pragma once
// The settings record: everything the program is told at build time, assembled once
// at start-up and read-only afterwards. The rest of the program reads the build inputs
// (identifier, service URL, update source and key, build code, extra CA) only here.
//
// The record is a handful of flat values built from compile-time constants with
// shallow recursion, so materialise() runs on the calling (main) thread; it needs no
// thread with a deep stack.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "base/semver.hpp"
#include "base/url.hpp"
#include "settings/window_settings.hpp"

namespace velquora::settings {

struct PackageInfo {
    std::string name;  // product name, also the package name pages read
    base::Version version;
};

struct FrontEnd {
    std::optional<base::Url> url;      // the service URL: pages of its origin are local
    std::optional<base::Url> dev_url;  // used by development builds only
    bool packaged_assets = false;      // the program ships no page files of its own
};

struct PageSettings {
    bool with_global_shell = true;  // inject the global API object and its plugin members
    std::optional<std::string> csp;
    std::optional<std::string> dev_csp;
    bool freeze_prototype = false;
    bool asset_protocol = false;  // no custom scheme serves files of the local disk
    bool isolation = false;       // pages talk to the bridge directly
    std::vector<nlohmann::json> inline_capabilities;
    std::optional<std::map<std::string, std::string>> headers;
    std::optional<std::string> tray_icon;
};

// 32 x 32 pixels, 8-bit red, green, blue, alpha each, rows top to bottom.
struct RgbaIcon {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::span<const std::uint8_t> rgba;
};

// The raw values a record is built from; compiled_inputs() gives this build's.
struct BuildInputs {
    std::string_view version;
    std::string_view app_id;
    std::string_view service_url;
    std::string_view update_url;
    std::string_view update_pubkey;  // base64 of a minisign public-key file
    std::string_view build_code;
    std::string_view extra_ca_pem;  // certificate blocks; empty: none
};

BuildInputs compiled_inputs();

class Record {
  public:
    // Builds this build's record.
    static base::Result<std::shared_ptr<const Record>> materialise();
    // Builds a record from other inputs; fails when a version or URL does not parse.
    static base::Result<std::shared_ptr<const Record>> materialise(const BuildInputs& inputs);

    [[nodiscard]] const PackageInfo& package() const noexcept { return package_; }
    [[nodiscard]] const std::string& identifier() const noexcept { return identifier_; }
    [[nodiscard]] std::span<const WindowSettings> windows() const noexcept { return windows_; }
    // The window record with this label, or nullptr.
    [[nodiscard]] const WindowSettings* window(std::string_view label) const;
    [[nodiscard]] const FrontEnd& front_end() const noexcept { return front_end_; }
    [[nodiscard]] const PageSettings& page() const noexcept { return page_; }

    // One plugin's settings by plugin name; nullptr when the plugin has none.
    [[nodiscard]] const nlohmann::json* plugin(std::string_view name) const;
    // Every plugin's settings, an object keyed by plugin name.
    [[nodiscard]] const nlohmann::json& plugins() const noexcept { return plugins_; }

    // Icon files of the package, relative to the resources folder, in package order.
    [[nodiscard]] std::span<const std::string> icons() const noexcept { return icons_; }
    [[nodiscard]] const RgbaIcon& default_icon() const noexcept { return default_icon_; }

    [[nodiscard]] const std::string& build_code() const noexcept { return build_code_; }
    // PEM certificates trusted besides the system store; empty for none.
    [[nodiscard]] const std::string& extra_ca_pem() const noexcept { return extra_ca_pem_; }

    // The address a window loads. An application path resolves against the front-end
    // URL, or against `asset_base` (the asset scheme's own URL) when there is none:
    // exactly "index.html" gives the base unchanged, any other path is joined onto it.
    [[nodiscard]] base::Result<base::Url> window_url(const WindowSettings& window,
                                                     const base::Url& asset_base) const;

  private:
    Record() = default;

    PackageInfo package_;
    std::string identifier_;
    std::vector<WindowSettings> windows_;
    FrontEnd front_end_;
    PageSettings page_;
    nlohmann::json plugins_;
    std::vector<std::string> icons_;
    RgbaIcon default_icon_;
    std::string build_code_;
    std::string extra_ca_pem_;
};

// The rule behind Record::window_url, for any front end.
base::Result<base::Url> resolve_window_url(const WindowUrl& url, const std::optional<base::Url>& front_end,
                                           const base::Url& asset_base);

}  // namespace velquora::settings
