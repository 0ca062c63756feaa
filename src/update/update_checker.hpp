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
#include "update/update_http.hpp"
#include "update/update_record.hpp"
#include "update/updater_settings.hpp"

namespace velquora::update {

inline constexpr std::string_view kNoEndpointsError = "Updater does not have any endpoints set.";
inline constexpr std::string_view kNoValidReleaseError =
    "Could not fetch a valid release JSON from the remote";
// A manifest is a small document; anything bigger is not read into memory.
inline constexpr std::size_t kMaxManifestBytes = std::size_t{16} << 20;

// Whether `release` counts as an update over `current`.
using VersionComparator = std::function<bool(const base::Version& current, const ReleaseManifest& release)>;

// What a caller may change for one check.
struct UpdateCheckOptions {
    std::vector<base::HttpHeader> headers;  // checked when the updater is made
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::string> proxy;
    std::optional<std::string> target;
    VersionComparator version_comparator;
};

// The comparator behind "allowDowngrades": any difference, build metadata included.
VersionComparator allow_downgrades_comparator();

// "invalid args for command `<command>`: expected an object"
base::Error not_an_object_error(std::string_view command);

// The arguments of the page's check command: "headers" ([[name, value], ...]),
// "timeout" (milliseconds), "proxy" (a URL), "target", "allowDowngrades".
base::Result<UpdateCheckOptions> check_options_from_json(const nlohmann::json& arguments,
                                                         std::string_view command = "check");

// The page's answer for an update: {"rid", "currentVersion", "version", "date",
// "body", "rawJson"}; fails with "Failed to format date" when the date cannot be written.
base::Result<nlohmann::json> update_to_json(const UpdateRecord& record, std::uint64_t rid);

struct UpdateChecker {
    UpdaterEnvironmentPtr environment;  // never null
    std::string arch;
    std::string target;
    std::string platform_key;
    std::vector<base::HttpHeader> headers;  // the environment's defaults, then the caller's
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::string> proxy;
    VersionComparator version_comparator;

    // Fails on a header that is not valid, a proxy that is not a proxy URL, or a
    // build for an OS or architecture the manifests cannot name.
    static base::Result<UpdateChecker> create(UpdaterEnvironmentPtr environment,
                                              UpdateCheckOptions options = {});

    // Nothing when there is no update; otherwise the update to download.
    [[nodiscard]] base::Result<std::optional<UpdateRecord>> check() const;
};

}  // namespace velquora::update
