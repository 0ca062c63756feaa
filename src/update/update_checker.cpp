/*
 * Asks the configured endpoints for a release and turns a suitable one into a record that the
 * download step can use. Creating a checker settles the target, platform key, headers and proxy. A
 * check then builds one HTTP client, tries the endpoints in order, compares versions and, only for
 * an accepted release, looks up the platform's download. The remaining functions read the page's
 * arguments into options and write a record back as JSON.
 */
#include "update/update_checker.hpp"

#include <nlohmann/json.hpp>

#include "base/json.hpp"
#include "base/percent.hpp"
#include "base/proxy_url.hpp"
#include "update/build_target.hpp"

namespace velquora::update {
namespace {

using base::fail;
using base::Result;

base::Error headers_argument_error(std::string_view command)
{
    return base::Error::format(
        "invalid args `headers` for command `{}`: expected an array of [name, value] pairs", command);
}

void replace_all(std::string& text, std::string_view from, std::string_view to)
{
    // Searching resumes after the inserted text, so a value that contains the placeholder itself
    // is not expanded again and the loop ends. The placeholder must not be empty, since an empty
    // one matches everywhere.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// The endpoint with its placeholders filled in. The serialised URL writes braces
// in the path as %7B/%7D but keeps them in the query, so both spellings count.
Result<base::Url> endpoint_url(const base::Url& endpoint, std::string_view version, std::string_view target,
                               std::string_view arch)
{
    const std::pair<std::string_view, std::string_view> placeholders[] = {
        {"%7B%7Bcurrent_version%7D%7D", version}, {"%7B%7Btarget%7D%7D", target}, {"%7B%7Barch%7D%7D", arch},
        {"{{current_version}}", version},         {"{{target}}", target},         {"{{arch}}", arch},
    };
    std::string text(endpoint.href());
    for (const auto& [placeholder, value] : placeholders) {
        replace_all(text, placeholder, value);
    }
    // Parsed again because the inserted values may have made the text an invalid URL. For example,
    // a path of /%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D with the values linux and x86_64 becomes
    // /linux/x86_64.
    return base::Url::parse(text);
}

// What one endpoint answered.
struct Answer {
    int status = 0;  // 0 when no response arrived
    std::string body;
    // Set when the next piece would have taken the body past kMaxManifestBytes; that piece is not
    // stored.
    bool too_large = false;
    std::optional<base::Error> failure;  // the transport's
};

Answer fetch_manifest(const UpdateHttp& http, const base::Url& url, std::span<const base::HttpHeader> headers)
{
    Answer answer;
    base::HttpResponseHandler handler;
    handler.on_response = [&](const base::HttpResponse& response) {
        // Recorded as soon as the response starts, so that a transport failure later in the body
        // still leaves the status behind. find_release relies on this to tell an endpoint that
        // answered from one that could not be reached.
        answer.status = response.status;
        // The body is of no use for an error status or for 204, so reading stops there.
        return is_success_status(answer.status) && answer.status != 204;
    };
    handler.on_chunk = [&](std::span<const std::uint8_t> chunk) {
        if (answer.body.size() + chunk.size() > kMaxManifestBytes) {
            answer.too_large = true;
            return false;
        }
        answer.body.append(chunk.begin(), chunk.end());
        return true;
    };
    auto response = http.get(url, {headers.begin(), headers.end()}, "application/json", handler);
    if (!response) {
        answer.failure = std::move(response.error());
    } else {
        answer.status = response->status;
    }
    return answer;
}

// The parsed manifest together with the JSON it came from, because the update record carries both.
struct Release {
    ReleaseManifest manifest;
    nlohmann::json raw_json;
};

// Asks the endpoints in turn for a release manifest. Nothing when one answers
// "204 No Content"; the last endpoint's error when none gives a manifest.
Result<std::optional<Release>> find_release(const UpdateChecker& checker, const UpdateHttp& http)
{
    const UpdaterEnvironment& environment = *checker.environment;
    const std::string version =
        base::percent_encode(environment.current_version.to_string(), base::version_encode_set);
    std::optional<base::Error> last_error;
    for (const auto& endpoint : environment.settings.endpoints) {
        // A URL that cannot be built ends the whole check; the later endpoints are not tried.
        auto url = endpoint_url(endpoint, version, checker.target, checker.arch);
        if (!url) {
            return std::unexpected(url.error());
        }
        environment.say(LogLevel::Debug, base::format("checking for updates {}", url->href()));
        if (checker.proxy) {
            // Parsed only for the log line. The client passed in was already created with its
            // proxy, and a text that does not parse is logged as empty.
            const auto proxy = base::parse_proxy_url(*checker.proxy);
            environment.say(LogLevel::Debug, base::format("using proxy {}", proxy ? proxy->address() : ""));
        }

        auto answer = fetch_manifest(http, *url, checker.headers);
        if (answer.failure) {
            if (is_success_status(answer.status)) {
                // The endpoint answered; its body could not be read whole.
                return std::unexpected(*answer.failure);
            }
            environment.say(LogLevel::Error,
                            base::format("failed to check for updates: {}", answer.failure->text()));
            // Kept in case no later endpoint gives a manifest; a later failure replaces it.
            last_error = std::move(answer.failure);
            continue;
        }
        // Only logged, without touching last_error. If one endpoint is unreachable and the next
        // answers 500, the caller gets the first one's transport error; if all answer 500, it gets
        // kNoValidReleaseError.
        if (!is_success_status(answer.status)) {
            environment.say(LogLevel::Error, "update endpoint did not respond with a successful status code");
            continue;
        }
        // Must follow the success test, which 204 passes, and come before parsing, since there is
        // no body. It settles the check: the remaining endpoints are not asked.
        if (answer.status == 204) {
            environment.say(LogLevel::Debug, "update endpoint returned 204 No Content");
            return std::optional<Release>();
        }
        if (answer.too_large) {
            return fail("The update response is larger than {} bytes", kMaxManifestBytes);
        }

        // Text that is not JSON ends the check with an error, whereas valid JSON that is not a
        // manifest only moves on to the next endpoint.
        auto json = base::parse_json(answer.body);
        if (!json) {
            return std::unexpected(json.error());
        }
        environment.say(LogLevel::Debug, base::format("update response: {}", base::dump_json(*json)));
        auto manifest = ReleaseManifest::from_json(*json);
        if (!manifest) {
            environment.say(LogLevel::Error, base::format("failed to deserialize update response: {}",
                                                          manifest.error().text()));
            last_error = manifest.error();
            continue;
        }
        environment.say(LogLevel::Debug, base::format("parsed release response {}", base::dump_json(*json)));
        return std::optional<Release>(Release{std::move(*manifest), std::move(*json)});
    }
    if (last_error) {
        return std::unexpected(*last_error);
    }
    return fail(std::string(kNoValidReleaseError));
}

// Without a comparator only a strictly newer release counts. From 1.2.0, a release of 1.2.0 or
// 1.1.9 is no update; with the comparator that allows downgrades, 1.1.9 is one.
bool is_update(const UpdateChecker& checker, const ReleaseManifest& release)
{
    const base::Version& current = checker.environment->current_version;
    return checker.version_comparator ? checker.version_comparator(current, release)
                                      : release.version > current;
}

// Takes the release by value so that its notes, JSON and entry can be moved into the record. A
// manifest without an entry for this platform is an error here, not a "no update" answer.
Result<UpdateRecord> make_record(const UpdateChecker& checker, Release release)
{
    auto entry = release.manifest.entry_for(checker.platform_key);
    if (!entry) {
        return std::unexpected(entry.error());
    }
    UpdateRecord record;
    record.current_version = checker.environment->current_version.to_string();
    record.version = release.manifest.version.to_string();
    record.date = release.manifest.pub_date;
    record.body = std::move(release.manifest.notes);
    record.raw_json = std::move(release.raw_json);
    record.download_url = std::move(entry->url);
    record.signature = std::move(entry->signature);
    record.target = checker.target;
    // The download reuses the headers, proxy and environment of the check. The timeout is not
    // carried over; download_package takes its own from its options.
    record.headers = checker.headers;
    record.proxy = checker.proxy;
    record.environment = checker.environment;
    return record;
}

}  // namespace

base::Error not_an_object_error(std::string_view command)
{
    return base::Error::format("invalid args for command `{}`: expected an object", command);
}

VersionComparator allow_downgrades_comparator()
{
    return [](const base::Version& current, const ReleaseManifest& release) {
        return release.version != current;
    };
}

Result<UpdateChecker> UpdateChecker::create(UpdaterEnvironmentPtr environment, UpdateCheckOptions options)
{
    UpdateChecker checker;
    // Needed even when a target is given, because the endpoints may contain the {{arch}}
    // placeholder.
    auto arch = build_architecture();
    if (!arch) {
        return std::unexpected(arch.error());
    }
    checker.arch = std::move(*arch);
    // A given target serves unchanged as both the placeholder value and the platform key, so it
    // must match a key of the manifest in full. Otherwise the two differ: with linux and x86_64,
    // the endpoint gets linux and the manifest is searched for linux-x86_64.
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

    // Reads the environment, so it must stay ahead of the move into the checker further down; the
    // pointer must not be null. The caller's headers are then merged into a copy of the defaults.
    checker.headers = environment->default_headers;
    if (auto added = append_headers(checker.headers, options.headers); !added) {
        return std::unexpected(added.error());
    }
    // Checked here so that a bad proxy fails at creation and not at the first check. Only the text
    // is kept.
    if (options.proxy) {
        if (auto parsed = base::parse_proxy_url(*options.proxy); !parsed) {
            return std::unexpected(parsed.error());
        }
    }
    checker.environment = std::move(environment);
    checker.timeout = options.timeout;
    checker.proxy = std::move(options.proxy);
    checker.version_comparator = std::move(options.version_comparator);
    return checker;
}

Result<std::optional<UpdateRecord>> UpdateChecker::check() const
{
    if (environment->settings.endpoints.empty()) {
        return fail(std::string(kNoEndpointsError));
    }
    auto http = UpdateHttp::create(*environment, timeout, proxy);
    if (!http) {
        return std::unexpected(http.error());
    }
    auto release = find_release(*this, *http);
    if (!release) {
        return std::unexpected(release.error());
    }
    // An empty answer means either a 204 or a release that was not accepted. Comparing before the
    // record is made means that an old release lacking this platform gives no error.
    if (!*release || !is_update(*this, (*release)->manifest)) {
        return std::optional<UpdateRecord>();
    }
    auto record = make_record(*this, std::move(**release));
    if (!record) {
        return std::unexpected(record.error());
    }
    return std::optional<UpdateRecord>(std::move(*record));
}

Result<UpdateCheckOptions> check_options_from_json(const nlohmann::json& arguments, std::string_view command)
{
    UpdateCheckOptions options;
    // Null arguments mean that every option keeps its default.
    if (arguments.is_null()) {
        return options;
    }
    if (!arguments.is_object()) {
        return std::unexpected(not_an_object_error(command));
    }
    // Treats a null member like an absent one, so the page may send null for any option it leaves
    // unset.
    const auto member = [&](std::string_view key) -> const nlohmann::json* {
        const auto found = arguments.find(key);
        return found == arguments.end() || found->is_null() ? nullptr : &*found;
    };
    if (const auto* headers = member("headers")) {
        if (!headers->is_array()) {
            return std::unexpected(headers_argument_error(command));
        }
        for (const auto& pair : *headers) {
            // The size is tested before the elements are indexed, which would be undefined for a
            // shorter array. One bad pair rejects all the headers.
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
                return std::unexpected(headers_argument_error(command));
            }
            options.headers.push_back({pair[0].get<std::string>(), pair[1].get<std::string>()});
        }
    }
    if (const auto* timeout = member("timeout")) {
        // The JSON parser stores 5000 as unsigned and -1 as signed, while a value built from a C++
        // int is signed even when positive, so both kinds are looked at. Zero is accepted; -1 and
        // 1.5 are refused.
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
        // Parsed only to reject a bad value early; the option keeps the text as given.
        if (auto url = base::parse_proxy_url(proxy->get<std::string>()); !url) {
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
        // False leaves the comparator empty, which makes is_update fall back to accepting newer
        // versions only.
        if (downgrades->get<bool>()) {
            options.version_comparator = allow_downgrades_comparator();
        }
    }
    return options;
}

// The caller supplies `rid`; it is not part of the record. A missing date or body is written as
// null, so the keys are there in every case, but a date that cannot be formatted fails the whole
// conversion.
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
