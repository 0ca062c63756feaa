#include "update/update_checker.hpp"

#include <nlohmann/json.hpp>

#include "base/json.hpp"
#include "base/percent.hpp"
#include "update/build_target.hpp"

namespace velquora::update {
namespace {

using base::fail;
using base::Result;

void replace_all(std::string& text, std::string_view from, std::string_view to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

VersionComparator allow_downgrades_comparator()
{
    return [](const base::Version& current, const ReleaseManifest& release) {
        return release.version != current;
    };
}

Result<UpdateChecker> UpdateChecker::create(const UpdaterEnvironment& environment, UpdateCheckOptions options)
{
    UpdateChecker checker;
    auto arch = build_architecture();
    if (!arch) {
        return std::unexpected(arch.error());
    }
    checker.arch = std::move(*arch);
    if (options.target) {
        checker.target = *options.target;
        checker.platform_key = *options.target;
    } else {
        auto os = build_os();
        if (!os) {
            return std::unexpected(os.error());
        }
        checker.target = std::move(*os);
        checker.platform_key = checker.target + "-" + checker.arch;
    }

    checker.headers = environment.default_headers;
    for (const auto& [name, value] : options.headers) {
        auto header = base::make_http_header(name, value);
        if (!header) {
            return std::unexpected(header.error());
        }
        checker.headers.push_back(std::move(*header));
    }
    if (options.proxy) {
        if (auto parsed = base::Url::parse(*options.proxy); !parsed) {
            return std::unexpected(parsed.error());
        }
    }

    checker.endpoints = environment.settings.endpoints;
    checker.pubkey = environment.settings.pubkey;
    checker.current_version = environment.current_version;
    checker.app_name = environment.app_name;
    checker.timeout = options.timeout;
    checker.proxy = std::move(options.proxy);
    checker.version_comparator = std::move(options.version_comparator);
    checker.install_mode = environment.settings.windows.install_mode;
    checker.installer_args = environment.settings.windows.installer_args;
    checker.process_args = environment.process_args;
    checker.before_exit = environment.before_exit;
    checker.extra_ca_file = environment.extra_ca_file;
    checker.log = environment.log;
    return checker;
}

Result<std::optional<UpdateRecord>> UpdateChecker::check() const
{
    const auto say = [this](LogLevel level, const std::string& line) {
        if (log) {
            log(level, line);
        }
    };
    if (endpoints.empty()) {
        return fail(std::string(kNoEndpointsError));
    }

    std::vector<base::HttpHeader> request_headers = headers;
    if (!base::find_http_header(request_headers, "Accept")) {
        request_headers.push_back({"Accept", "application/json"});
    }

    const std::string version_text =
        base::percent_encode(current_version.to_string(), base::version_encode_set);
    std::optional<base::Error> last_error;
    std::optional<ReleaseManifest> release;
    nlohmann::json raw_json;

    for (const auto& endpoint : endpoints) {
        // The serialised URL writes braces in the path as %7B/%7D but keeps them in
        // the query, so both spellings of each placeholder are replaced.
        std::string text(endpoint.href());
        replace_all(text, "%7B%7Bcurrent_version%7D%7D", version_text);
        replace_all(text, "%7B%7Btarget%7D%7D", target);
        replace_all(text, "%7B%7Barch%7D%7D", arch);
        replace_all(text, "{{current_version}}", version_text);
        replace_all(text, "{{target}}", target);
        replace_all(text, "{{arch}}", arch);
        auto url = base::Url::parse(text);
        if (!url) {
            return std::unexpected(url.error());
        }
        say(LogLevel::Debug, fmt::format("checking for updates {}", url->href()));

        if (proxy) {
            // Only scheme and host: the URL may carry credentials.
            const auto proxy_url = base::Url::parse(*proxy);
            say(LogLevel::Debug,
                fmt::format("using proxy {}", proxy_url ? proxy_url->origin() : std::string()));
        }
        auto client = base::HttpClient::create({.user_agent = std::string(kUpdaterUserAgent),
                                                .timeout = timeout,
                                                .proxy = proxy,
                                                .extra_ca_file = extra_ca_file});
        if (!client) {
            return std::unexpected(client.error());
        }

        int status = 0;
        bool too_large = false;
        std::string body;
        base::HttpResponseHandler handler;
        handler.on_response = [&](const base::HttpResponse& response) {
            status = response.status;
            return status >= 200 && status <= 299 && status != 204;
        };
        handler.on_chunk = [&](std::span<const std::uint8_t> chunk) {
            if (body.size() + chunk.size() > kMaxManifestBytes) {
                too_large = true;
                return false;
            }
            body.append(chunk.begin(), chunk.end());
            return true;
        };
        const auto response = client->send({"GET", std::string(url->href()), request_headers}, handler);
        if (!response) {
            if (status >= 200 && status <= 299) {
                // The endpoint answered; its body could not be read whole.
                return std::unexpected(response.error());
            }
            say(LogLevel::Error, fmt::format("failed to check for updates: {}", response.error().text()));
            last_error = response.error();
            continue;
        }
        status = response->status;
        if (status < 200 || status > 299) {
            say(LogLevel::Error, "update endpoint did not respond with a successful status code");
            continue;
        }
        if (status == 204) {
            say(LogLevel::Debug, "update endpoint returned 204 No Content");
            return std::optional<UpdateRecord>();
        }
        if (too_large) {
            return fail("The update response is larger than {} bytes", kMaxManifestBytes);
        }
        auto json = base::parse_json(body);
        if (!json) {
            return std::unexpected(json.error());
        }
        say(LogLevel::Debug, fmt::format("update response: {}", base::dump_json(*json)));
        auto manifest = ReleaseManifest::from_json(*json);
        if (!manifest) {
            say(LogLevel::Error,
                fmt::format("failed to deserialize update response: {}", manifest.error().text()));
            last_error = manifest.error();
            continue;
        }
        say(LogLevel::Debug, fmt::format("parsed release response {}", base::dump_json(*json)));
        raw_json = std::move(*json);
        release = std::move(*manifest);
        last_error.reset();
        break;
    }

    if (last_error) {
        return std::unexpected(*last_error);
    }
    if (!release) {
        return fail(std::string(kNoValidReleaseError));
    }

    const bool is_update = version_comparator ? version_comparator(current_version, *release)
                                              : release->version > current_version;
    if (!is_update) {
        return std::optional<UpdateRecord>();
    }
    auto entry = release->entry_for(platform_key);
    if (!entry) {
        return std::unexpected(entry.error());
    }

    UpdateRecord record;
    record.current_version = current_version.to_string();
    record.version = release->version.to_string();
    record.date = release->pub_date;
    record.body = release->notes;
    record.raw_json = std::move(raw_json);
    record.download_url = std::move(entry->url);
    record.signature = std::move(entry->signature);
    record.target = target;
    record.app_name = app_name;
    record.headers = headers;
    record.proxy = proxy;
    record.install_mode = install_mode;
    record.installer_args = installer_args;
    record.process_args = process_args;
    record.before_exit = before_exit;
    record.pubkey = pubkey;
    record.extra_ca_file = extra_ca_file;
    return std::optional<UpdateRecord>(std::move(record));
}

Result<UpdateCheckOptions> check_options_from_json(const nlohmann::json& arguments, std::string_view command)
{
    UpdateCheckOptions options;
    if (arguments.is_null()) {
        return options;
    }
    if (!arguments.is_object()) {
        return fail("invalid args for command `{}`: expected an object", command);
    }
    const auto member = [&](std::string_view key) -> const nlohmann::json* {
        const auto found = arguments.find(key);
        return found == arguments.end() || found->is_null() ? nullptr : &*found;
    };
    if (const auto* headers = member("headers")) {
        if (!headers->is_array()) {
            return fail("invalid args `headers` for command `{}`: expected an array of [name, value] pairs",
                        command);
        }
        for (const auto& pair : *headers) {
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
                return fail(
                    "invalid args `headers` for command `{}`: expected an array of [name, value] pairs",
                    command);
            }
            options.headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
        }
    }
    if (const auto* timeout = member("timeout")) {
        if (!timeout->is_number_unsigned() &&
            !(timeout->is_number_integer() && timeout->get<std::int64_t>() >= 0)) {
            return fail("invalid args `timeout` for command `{}`: expected a number of milliseconds",
                        command);
        }
        options.timeout = std::chrono::milliseconds(timeout->get<std::int64_t>());
    }
    if (const auto* proxy = member("proxy")) {
        if (!proxy->is_string()) {
            return fail("invalid args `proxy` for command `{}`: expected a string", command);
        }
        if (auto url = base::Url::parse(proxy->get<std::string>()); !url) {
            return std::unexpected(url.error());
        }
        options.proxy = proxy->get<std::string>();
    }
    if (const auto* target = member("target")) {
        if (!target->is_string()) {
            return fail("invalid args `target` for command `{}`: expected a string", command);
        }
        options.target = target->get<std::string>();
    }
    if (const auto* downgrades = member("allowDowngrades")) {
        if (!downgrades->is_boolean()) {
            return fail("invalid args `allowDowngrades` for command `{}`: expected a boolean", command);
        }
        if (downgrades->get<bool>()) {
            options.version_comparator = allow_downgrades_comparator();
        }
    }
    return options;
}

Result<nlohmann::json> update_to_json(const UpdateRecord& record, std::uint64_t rid)
{
    nlohmann::json date = nullptr;
    if (record.date) {
        auto text = base::format_rfc3339(*record.date);
        if (!text) {
            return fail("Failed to format date");
        }
        date = *text;
    }
    return nlohmann::json{{"rid", rid},
                          {"currentVersion", record.current_version},
                          {"version", record.version},
                          {"date", date},
                          {"body", record.body ? nlohmann::json(*record.body) : nlohmann::json(nullptr)},
                          {"rawJson", record.raw_json}};
}

}  // namespace velquora::update
