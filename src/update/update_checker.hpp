#pragma once
// Asks the update endpoints for the release manifest and decides whether the
// release is an update for this program.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"
#include "base/http_client.hpp"
#include "base/semver.hpp"
#include "base/url.hpp"
#include "update/release_manifest.hpp"
#include "update/update_record.hpp"
#include "update/updater_settings.hpp"

namespace velquora::update {

inline constexpr std::string_view kUpdaterUserAgent = "shell-plugin-updater/2.9.0";
inline constexpr std::string_view kNoEndpointsError = "Updater does not have any endpoints set.";
inline constexpr std::string_view kNoValidReleaseError =
    "Could not fetch a valid release JSON from the remote";
// A manifest is a small document; anything bigger is not read into memory.
inline constexpr std::size_t kMaxManifestBytes = std::size_t{16} << 20;

enum class LogLevel { Debug, Error };
using UpdateLog = std::function<void(LogLevel, const std::string&)>;

// Whether `release` counts as an update over `current`.
using VersionComparator = std::function<bool(const base::Version& current, const ReleaseManifest& release)>;

// What the program supplies to every updater: its settings, identity and trust.
struct UpdaterEnvironment {
    UpdaterSettings settings;
    base::Version current_version;
    std::string app_name;
    std::vector<base::HttpHeader> default_headers;
    std::vector<std::string> process_args;  // without the program's path
    std::function<void()> before_exit;
    std::string extra_ca_file;  // besides the system store; empty: none
    UpdateLog log;              // optional sink for the debug and error lines
};

// What a caller may change for one check.
struct UpdateCheckOptions {
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::string> proxy;
    std::optional<std::string> target;
    VersionComparator version_comparator;
};

// The comparator behind "allowDowngrades": any difference, build metadata included.
VersionComparator allow_downgrades_comparator();

// The arguments of the page's check command: "headers" ([[name, value], ...]),
// "timeout" (milliseconds), "proxy" (a URL), "target", "allowDowngrades".
base::Result<UpdateCheckOptions> check_options_from_json(const nlohmann::json& arguments,
                                                         std::string_view command = "check");

// The page's answer for an update: {"rid", "currentVersion", "version", "date",
// "body", "rawJson"}; fails with "Failed to format date" when the date cannot be written.
base::Result<nlohmann::json> update_to_json(const UpdateRecord& record, std::uint64_t rid);

struct UpdateChecker {
    std::vector<base::Url> endpoints;
    std::string pubkey;
    base::Version current_version;
    std::string app_name;
    std::string arch;
    std::string target;
    std::string platform_key;
    std::vector<base::HttpHeader> headers;
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::string> proxy;
    VersionComparator version_comparator;
    InstallMode install_mode = InstallMode::Passive;
    std::vector<std::string> installer_args;
    std::vector<std::string> process_args;
    std::function<void()> before_exit;
    std::string extra_ca_file;
    UpdateLog log;

    // Fails on a header that is not valid, a proxy that is not a URL, or a build
    // for an OS or architecture the manifests cannot name.
    static base::Result<UpdateChecker> create(const UpdaterEnvironment& environment,
                                              UpdateCheckOptions options = {});

    // Nothing when there is no update; otherwise the update to download.
    [[nodiscard]] base::Result<std::optional<UpdateRecord>> check() const;
};

}  // namespace velquora::update
