#pragma once
// What a check hands on when a newer release exists: enough to download, verify
// and install it without going back to the settings.

#include <chrono>
#include <functional>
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

    std::string app_name;
    std::vector<base::HttpHeader> headers;
    std::optional<std::string> proxy;
    std::optional<std::chrono::milliseconds> timeout;  // none; a download sets its own
    InstallMode install_mode = InstallMode::Passive;
    std::vector<std::string> installer_args;
    std::vector<std::string> process_args;
    std::function<void()> before_exit;

    // The verifying key and the transport's trust, carried for the download.
    std::string pubkey;
    std::string extra_ca_file;
};

}  // namespace velquora::update
