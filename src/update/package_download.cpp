/*
 * Fetches a package into one buffer, hashing each piece as it arrives, and hands the buffer out
 * only after the signature check succeeds. The response handlers share the buffer, the declared
 * length and a refusal reason with the code that runs after the request. The rest of the code
 * links this to the page: it reads the page's arguments into options and turns the download's
 * callbacks into JSON events.
 */
#include "update/package_download.hpp"

#include <memory>

#include <nlohmann/json.hpp>

#include "update/minisign.hpp"
#include "update/update_checker.hpp"
#include "update/update_http.hpp"

namespace velquora::update {

using base::fail;
using base::Result;

namespace {

base::Error package_too_large_error()
{
    return base::Error::format("The update package is larger than the limit of {} bytes", kMaxPackageBytes);
}

}  // namespace

std::optional<std::uint64_t> parse_content_length(std::string_view value)
{
    // One plus sign at most is dropped: "+42" gives 42, while "+" alone and "++42" give nothing.
    if (value.starts_with('+')) {
        value.remove_prefix(1);
    }
    if (value.empty()) {
        return std::nullopt;
    }
    std::uint64_t number = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before multiplying, since unsigned arithmetic would wrap silently.
        // With 1844674407370955161 read so far, a final 5 gives exactly UINT64_MAX and passes; a
        // final 6 lowers the bound to 1844674407370955160 and is refused.
        if (number > (UINT64_MAX - digit) / 10) {
            return std::nullopt;
        }
        number = number * 10 + digit;
    }
    return number;
}

Result<base::ByteBuffer> download_package(const UpdateRecord& record, const DownloadOptions& options,
                                          const ChunkCallback& on_chunk, const FinishedCallback& on_finished)
{
    std::vector<base::HttpHeader> headers = record.headers;
    if (auto added = append_headers(headers, options.headers); !added) {
        return std::unexpected(added.error());
    }
    auto http = UpdateHttp::create(*record.environment, options.timeout, record.proxy);
    if (!http) {
        return std::unexpected(http.error());
    }

    // Read before the download so that the digest can be taken while the pieces
    // arrive; a signature that cannot be read is still reported after the download,
    // in the order the caller expects.
    const auto verifier = PackageVerifier::create(record.signature, record.environment->settings.pubkey);
    // The stream is built from a reference to the verifier, which is declared first and so
    // outlives it. It stays empty when the signature or key could not be read.
    std::optional<PackageVerifier::Stream> verification;
    if (verifier) {
        verification.emplace(*verifier);
    }

    base::ByteBuffer buffer;
    std::optional<std::uint64_t> content_length;
    // A handler can only answer true or false, so the reason for stopping is kept here and read
    // once the request has returned.
    std::optional<base::Error> refused;
    base::HttpResponseHandler handler;
    handler.on_response = [&](const base::HttpResponse& response) {
        if (!is_success_status(response.status)) {
            return false;
        }
        if (const auto header = response.header("Content-Length")) {
            // A header that does not parse counts as no declared length, which leaves only the
            // overall limit to bound the body.
            content_length = parse_content_length(*header);
        }
        if (content_length && *content_length > kMaxPackageBytes) {
            refused = package_too_large_error();
            return false;
        }
        // Runs after the limit check, so a header cannot make the buffer reserve more than
        // kMaxPackageBytes.
        if (content_length && *content_length > 0) {
            if (auto reserved = buffer.reserve(static_cast<std::size_t>(*content_length)); !reserved) {
                refused = reserved.error();
                return false;
            }
        }
        return true;
    };
    handler.on_chunk = [&](std::span<const std::uint8_t> chunk) {
        // Both limits are tested on the size the buffer would reach, before anything is appended.
        // With 10 bytes declared and 8 held, a piece of 4 makes 12 and is refused.
        const std::uint64_t total = buffer.size() + chunk.size();
        if (content_length && total > *content_length) {
            refused =
                base::Error::format("The server sent more than the {} bytes it declared", *content_length);
            return false;
        }
        if (total > kMaxPackageBytes) {
            refused = package_too_large_error();
            return false;
        }
        if (auto appended = buffer.append(chunk); !appended) {
            refused = appended.error();
            return false;
        }
        // Hashed while the piece is still in the cache.
        if (verification) {
            verification->update(chunk);
        }
        if (on_chunk) {
            on_chunk(chunk.size(), content_length);
        }
        return true;
    };

    const auto response =
        http->get(record.download_url, std::move(headers), "application/octet-stream", handler);
    if (!response) {
        return std::unexpected(response.error());
    }
    // Comes before the refusal check because on_response stops on such a status without setting a
    // reason. The server's own phrase is used only when the status has no standard one.
    if (!is_success_status(response->status)) {
        std::string_view reason = base::http_reason_phrase(response->status);
        if (reason.empty()) {
            reason = response->reason;
        }
        return fail("`Download request failed with status: {} {}`", response->status, reason);
    }
    if (refused) {
        return std::unexpected(*refused);
    }
    // Called before the signature is checked, so "Finished" means that the bytes have arrived, not
    // that the package was accepted.
    if (on_finished) {
        on_finished();
    }

    if (!verifier) {
        return std::unexpected(verifier.error());
    }
    // The stream exists here, because it was left empty only in the case that has just returned.
    auto verified = verification->finish(buffer);
    if (!verified) {
        return std::unexpected(verified.error());
    }
    return buffer;
}

nlohmann::json to_json(const PackageDownloadEvent& event)
{
    struct Visitor {
        nlohmann::json operator()(const DownloadStarted& e) const
        {
            return {{"event", "Started"},
                    {"data",
                     {{"contentLength", e.content_length ? nlohmann::json(*e.content_length) : nullptr}}}};
        }
        nlohmann::json operator()(const DownloadProgress& e) const
        {
            return {{"event", "Progress"}, {"data", {{"chunkLength", e.chunk_length}}}};
        }
        nlohmann::json operator()(const DownloadFinished&) const { return {{"event", "Finished"}}; }
    };
    return std::visit(Visitor{}, event);
}

// Both callbacks share one sender, and copies of the chunk callback share one flag. Three pieces
// give Started, three times Progress, then Finished; an empty body gives Finished alone. The flag
// is not reset, so each download needs a fresh pair.
DownloadEventCallbacks download_event_callbacks(std::function<void(const PackageDownloadEvent&)> send)
{
    auto shared_send = std::make_shared<std::function<void(const PackageDownloadEvent&)>>(std::move(send));
    auto started = std::make_shared<bool>(false);
    return {
        [shared_send, started](std::size_t chunk_length, std::optional<std::uint64_t> content_length) {
            if (!*started) {
                *started = true;
                (*shared_send)(DownloadStarted{content_length});
            }
            (*shared_send)(DownloadProgress{chunk_length});
        },
        [shared_send] { (*shared_send)(DownloadFinished{}); },
    };
}

Result<DownloadOptions> download_options_from_json(const nlohmann::json& arguments)
{
    // Passes on only the two keys a download uses, so a bad "proxy" or "target" is not reported
    // here. A missing key becomes null, which the shared reader treats as absent; arguments that
    // are not an object go through unchanged for it to judge.
    auto check = check_options_from_json(arguments.is_object() ? nlohmann::json{
        {"headers", arguments.value("headers", nlohmann::json())},
        {"timeout", arguments.value("timeout", nlohmann::json())},
    } : arguments, "download");
    if (!check) {
        return std::unexpected(check.error());
    }
    DownloadOptions options;
    options.headers = std::move(check->headers);
    options.timeout = check->timeout;
    return options;
}

}  // namespace velquora::update
