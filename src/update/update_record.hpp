#pragma once
// What a check hands on when a newer release exists: enough to download, verify
// and install it without going back to the settings.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/http_client.hpp"
#include "base/rfc3339.hpp"
#include "base/url.hpp"
#include "update/updater_settings.hpp"

namespace velquora::update {

struct UpdateRecord {
    std::string current_version;
    std::string version;  // normalised, without leading "v"
    std::optional<base::OffsetDateTime> date;
    std::optional<std::string> body;
    nlohmann::json raw_json;
    base::Url download_url;
    std::string signature;
    std::string target;

    // The check's request settings, which the download reuses.
    std::vector<base::HttpHeader> headers;
    std::optional<std::string> proxy;

    // The application name, verifying key, trust, installer settings, process
    // arguments and before-exit hook; never null.
    UpdaterEnvironmentPtr environment;
};

}  // namespace velquora::update
