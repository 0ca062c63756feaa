#pragma once
// The release manifest an update endpoint answers with, in its static form (one
// entry per platform under "platforms") or its dynamic form (top-level "url" and
// "signature" for the platform that asked).

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"
#include "base/rfc3339.hpp"
#include "base/semver.hpp"
#include "base/url.hpp"

namespace velquora::update {

struct PlatformEntry {
    base::Url url;
    std::string signature;
};

struct ReleaseManifest {
    base::Version version;
    std::optional<std::string> notes;
    std::optional<base::OffsetDateTime> pub_date;
    std::optional<std::map<std::string, PlatformEntry, std::less<>>> platforms;
    std::optional<base::Url> url;
    std::optional<std::string> signature;

    // Reads the manifest object; unknown keys are ignored. "version" (or "name")
    // may carry leading "v" letters.
    static base::Result<ReleaseManifest> from_json(const nlohmann::json& value);

    // Download URL and signature for a platform key: from "platforms" in the static
    // form (no fallback to the top level), from the top level in the dynamic form.
    [[nodiscard]] base::Result<PlatformEntry> entry_for(std::string_view platform_key) const;
};

}  // namespace velquora::update
