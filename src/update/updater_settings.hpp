#pragma once
// The updater's settings, read from the "updater" plugin value of the settings
// record, and what the program adds to them for every updater.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"
#include "base/http_client.hpp"
#include "base/semver.hpp"
#include "base/url.hpp"

namespace velquora::update {

inline constexpr std::string_view kInsecureEndpointError =
    "The configured updater endpoint must use a secure protocol like `https`.";

// How the Windows installer is asked to run.
enum class InstallMode { BasicUi, Quiet, Passive };

struct WindowsInstallSettings {
    InstallMode install_mode = InstallMode::Passive;
    std::vector<std::string> installer_args;
};

struct UpdaterSettings {
    std::vector<base::Url> endpoints;
    std::string pubkey;
    WindowsInstallSettings windows;
    bool dangerous_insecure_transport_protocol = false;

    // Reads the plugin value: {"endpoints": [...], "pubkey": "...", "windows": {...},
    // "dangerousInsecureTransportProtocol": bool}. Endpoints that are not https are
    // refused unless the insecure flag is set.
    static base::Result<UpdaterSettings> from_json(const nlohmann::json& value);
};

enum class LogLevel { Debug, Error };
using UpdateLog = std::function<void(LogLevel, const std::string&)>;

// What the program supplies to every updater: its settings, identity and trust.
// Made once per command and shared, read-only, by the check, the update record it
// yields and the record's download and install.
struct UpdaterEnvironment {
    UpdaterSettings settings;
    base::Version current_version;
    std::string app_name;
    std::vector<base::HttpHeader> default_headers;
    std::vector<std::string> process_args;  // without the program's path
    std::function<void()> before_exit;
    std::string extra_ca_file;  // besides the system store; empty: none
    UpdateLog log;              // optional sink for the debug and error lines

    void say(LogLevel level, const std::string& line) const
    {
        if (log) {
            log(level, line);
        }
    }
};
using UpdaterEnvironmentPtr = std::shared_ptr<const UpdaterEnvironment>;

}  // namespace velquora::update
