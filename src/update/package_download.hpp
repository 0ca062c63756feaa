#pragma once
// Downloads an update package into memory and has it verified before anyone can
// use it; reports progress as it goes.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/byte_buffer.hpp"
#include "base/error.hpp"
#include "base/http_client.hpp"
#include "update/update_record.hpp"

namespace velquora::update {

// The most a package may weigh: it is held in memory whole until it is installed.
inline constexpr std::uint64_t kMaxPackageBytes = std::uint64_t{1} << 30;

struct DownloadOptions {
    std::vector<base::HttpHeader> headers;
    std::optional<std::chrono::milliseconds> timeout;
};

// chunk length, content length (when the server declared one)
using ChunkCallback = std::function<void(std::size_t, std::optional<std::uint64_t>)>;
using FinishedCallback = std::function<void()>;

// The value of a Content-Length header when it is visible ASCII and a decimal
// number (an optional leading "+") that fits in 64 bits.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

// Fetches the record's download URL, calls on_chunk for every piece of the body and
// on_finished after the last, then verifies the bytes with the record's signature
// and key. Fails with "`Download request failed with status: 404 Not Found`" (with
// the grave accents) on a status outside 200-299, with the transport's message, or
// with the verifier's; a body over the declared length or over kMaxPackageBytes is
// refused. The buffer is sized from the declared length when there is one.
base::Result<base::ByteBuffer> download_package(const UpdateRecord& record, const DownloadOptions& options,
                                                const ChunkCallback& on_chunk,
                                                const FinishedCallback& on_finished);

// The page's progress events.
struct DownloadStarted {
    std::optional<std::uint64_t> content_length;
};
struct DownloadProgress {
    std::uint64_t chunk_length = 0;
};
struct DownloadFinished {};
using PackageDownloadEvent = std::variant<DownloadStarted, DownloadProgress, DownloadFinished>;

// {"event": "Started", "data": {"contentLength": n|null}}, {"event": "Progress",
// "data": {"chunkLength": n}} or {"event": "Finished"}.
nlohmann::json to_json(const PackageDownloadEvent& event);

// Callbacks for download_package that turn its calls into events: "Started" and
// "Progress" for the first chunk, "Progress" for each later one, "Finished" at the end.
struct DownloadEventCallbacks {
    ChunkCallback on_chunk;
    FinishedCallback on_finished;
};
DownloadEventCallbacks download_event_callbacks(std::function<void(const PackageDownloadEvent&)> send);

// The arguments of the page's download commands besides "rid" and "onEvent":
// "headers" ([[name, value], ...]) and "timeout" (milliseconds).
base::Result<DownloadOptions> download_options_from_json(const nlohmann::json& arguments);

}  // namespace velquora::update
