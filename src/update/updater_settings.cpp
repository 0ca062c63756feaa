/*
 * Turns the updater's JSON settings into an UpdaterSettings value, stopping at the first member
 * that is not acceptable. Members are read one after another into a local object, so a failure
 * hands back an error and no partial settings. The transport rule comes last because it depends on
 * both the endpoints and the flag that can lift it.
 */
#include "update/updater_settings.hpp"

#include "update/json_read.hpp"

namespace velquora::update {

base::Result<UpdaterSettings> UpdaterSettings::from_json(const nlohmann::json& value)
{
    namespace jr = json_read;
    const auto object = jr::object(value, "struct UpdaterSettings");
    if (!object) {
        return std::unexpected(object.error());
    }
    UpdaterSettings settings;

    // Without this member the list stays empty and loading still goes on; a single URL that does
    // not parse refuses the whole settings.
    if (const nlohmann::json* endpoints = jr::member(value, "endpoints")) {
        const auto texts = jr::string_list(*endpoints);
        if (!texts) {
            return std::unexpected(texts.error());
        }
        for (const auto& text : *texts) {
            auto url = base::Url::parse(text);
            if (!url) {
                return std::unexpected(url.error());
            }
            settings.endpoints.push_back(std::move(*url));
        }
    }

    auto pubkey = jr::required_string(value, "pubkey");
    if (!pubkey) {
        return std::unexpected(pubkey.error());
    }
    settings.pubkey = std::move(*pubkey);

    if (const nlohmann::json* windows = jr::member(value, "windows")) {
        if (!windows->is_object()) {
            return std::unexpected(jr::invalid_type(*windows, "struct WindowsConfig"));
        }
        // When the mode is absent, the default of the settings type stands. Names are matched
        // exactly, so "Quiet" is refused while "quiet" is accepted.
        if (const nlohmann::json* mode = jr::member(*windows, "installMode")) {
            const auto text = jr::string(*mode);
            if (!text) {
                return std::unexpected(text.error());
            }
            if (*text == "basicUi") {
                settings.windows.install_mode = InstallMode::BasicUi;
            } else if (*text == "quiet") {
                settings.windows.install_mode = InstallMode::Quiet;
            } else if (*text == "passive") {
                settings.windows.install_mode = InstallMode::Passive;
            } else {
                return base::fail("unknown variant `{}`, expected one of `basicUi`, `quiet`, `passive`",
                                  *text);
            }
        }
        if (const nlohmann::json* args = jr::member(*windows, "installerArgs")) {
            auto list = jr::string_list(*args);
            if (!list) {
                return std::unexpected(list.error());
            }
            settings.windows.installer_args = std::move(*list);
        }
    }

    // The order of the keys decides: with false under the first and true under the second, the
    // loop stops at false and an http endpoint is refused. A first key that is not a boolean fails
    // without the second being tried.
    for (const char* key : {"dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol"}) {
        if (const nlohmann::json* flag = jr::member(value, key)) {
            if (!flag->is_boolean()) {
                return std::unexpected(jr::invalid_type(*flag, "a boolean"));
            }
            settings.dangerous_insecure_transport_protocol = flag->get<bool>();
            break;  // the camel-case key wins over its alias
        }
    }

    // Unless the flag is true, one endpoint with another scheme refuses the whole settings, even
    // beside valid https ones.
    if (!settings.dangerous_insecure_transport_protocol) {
        for (const auto& endpoint : settings.endpoints) {
            if (endpoint.scheme() != "https") {
                return base::fail(std::string(kInsecureEndpointError));
            }
        }
    }
    return settings;
}

}  // namespace velquora::update
