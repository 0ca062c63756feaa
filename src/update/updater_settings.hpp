#pragma once
// The updater's settings, read from the "updater" plugin value of the settings record.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"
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

}  // namespace velquora::update
