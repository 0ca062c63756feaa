#include "update/package_download.hpp"

#include <memory>

#include <nlohmann/json.hpp>

#include "update/minisign.hpp"
#include "update/update_checker.hpp"

namespace velquora::update {

using base::fail;
using base::Result;

std::optional<std::uint64_t> parse_content_length(std::string_view value)
{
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
    for (const auto& header : options.headers) {
        auto checked = base::make_http_header(header.name, header.value);
        if (!checked) {
            return std::unexpected(checked.error());
        }
        headers.push_back(std::move(*checked));
    }
    if (!base::find_http_header(headers, "Accept")) {
        headers.push_back({"Accept", "application/octet-stream"});
    }
    auto client = base::HttpClient::create({.user_agent = std::string(kUpdaterUserAgent),
                                            .timeout = options.timeout,
                                            .proxy = record.proxy,
                                            .extra_ca_file = record.extra_ca_file});
    if (!client) {
        return std::unexpected(client.error());
    }

    // Read before the download so that the digest can be taken while the pieces
    // arrive; a signature that cannot be read is still reported after the download,
    // in the order the caller expects.
    const auto verifier = PackageVerifier::create(record.signature, record.pubkey);
    std::optional<PackageVerifier::Stream> verification;
    if (verifier) {
        verification.emplace(*verifier);
    }

    base::ByteBuffer buffer;
    std::optional<std::uint64_t> content_length;
    std::optional<base::Error> refused;
    base::HttpResponseHandler handler;
    handler.on_response = [&](const base::HttpResponse& response) {
        if (response.status < 200 || response.status > 299) {
            return false;
        }
        if (const auto header = response.header("Content-Length")) {
            content_length = parse_content_length(*header);
        }
        if (content_length && *content_length > kMaxPackageBytes) {
            refused = base::Error::format("The update package is larger than the limit of {} bytes",
                                          kMaxPackageBytes);
            return false;
        }
        if (content_length && *content_length > 0) {
            if (auto reserved = buffer.reserve(static_cast<std::size_t>(*content_length)); !reserved) {
                refused = reserved.error();
                return false;
            }
        }
        return true;
    };
    handler.on_chunk = [&](std::span<const std::uint8_t> chunk) {
        const std::uint64_t total = buffer.size() + chunk.size();
        if (content_length && total > *content_length) {
            refused =
                base::Error::format("The server sent more than the {} bytes it declared", *content_length);
            return false;
        }
        if (total > kMaxPackageBytes) {
            refused = base::Error::format("The update package is larger than the limit of {} bytes",
                                          kMaxPackageBytes);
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

    const auto response = client->send({"GET", std::string(record.download_url.href()), headers}, handler);
    if (!response) {
        return std::unexpected(response.error());
    }
    if (response->status < 200 || response->status > 299) {
        std::string_view reason = base::http_reason_phrase(response->status);
        if (reason.empty()) {
            reason = response->reason;
        }
        return fail("`Download request failed with status: {} {}`", response->status, reason);
    }
    if (refused) {
        return std::unexpected(*refused);
    }
    if (on_finished) {
        on_finished();
    }

    if (!verifier) {
        return std::unexpected(verifier.error());
    }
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
    auto check = check_options_from_json(arguments.is_object() ? nlohmann::json{
        {"headers", arguments.value("headers", nlohmann::json())},
        {"timeout", arguments.value("timeout", nlohmann::json())},
    } : arguments, "download");
    if (!check) {
        return std::unexpected(check.error());
    }
    DownloadOptions options;
    for (auto& [name, value] : check->headers) {
        options.headers.push_back({std::move(name), std::move(value)});
    }
    options.timeout = check->timeout;
    return options;
}

}  // namespace velquora::update
