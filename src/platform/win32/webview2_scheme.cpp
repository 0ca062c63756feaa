/*
 * Turns the WebView2 runtime's request and response objects into the program's own plain types and
 * back. For a request, the method, address, headers and body are copied out in turn, and only then
 * is the body's size compared with the declared length, since that check needs both. For an
 * answer, the headers are flattened into text and the body is wrapped in a stream before the
 * environment builds the response object. Nothing is kept between calls.
 */
#include "platform/win32/webview2_scheme.hpp"

#include <algorithm>
#include <charconv>

#include <shlwapi.h>

#include "base/http_client.hpp"
#include "base/wide_text.hpp"

namespace velquora::platform::win32::webview2 {

namespace {

// The declared length, when the header is a plain decimal number.
std::optional<std::size_t> content_length(const Headers& headers)
{
    const auto value = headers.get("Content-Length");
    if (!value || value->empty()) {
        return std::nullopt;
    }
    std::size_t length = 0;
    // The number must fill the whole value: "120" gives 120, while "120 " or "12, 12" stops short
    // of the end and counts as undeclared. A number too large for size_t sets the error and counts
    // the same.
    const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), length);
    if (error != std::errc() || end != value->data() + value->size()) {
        return std::nullopt;
    }
    return length;
}

Headers read_headers(ICoreWebView2WebResourceRequest& request)
{
    Headers headers;
    Com<ICoreWebView2HttpRequestHeaders> collection;
    Com<ICoreWebView2HttpHeadersCollectionIterator> iterator;
    if (FAILED(request.get_Headers(collection.put())) || !collection ||
        FAILED(collection->GetIterator(iterator.put())) || !iterator) {
        // A request whose headers cannot be listed goes on with none, so it also has no declared
        // length to check.
        return headers;
    }
    BOOL has = FALSE;
    while (SUCCEEDED(iterator->get_HasCurrentHeader(&has)) && has != FALSE) {
        LPWSTR name = nullptr;
        LPWSTR value = nullptr;
        if (SUCCEEDED(iterator->GetCurrentHeader(&name, &value))) {
            auto utf8_name = take_string(name);
            headers.append(std::move(utf8_name), take_string(value));
        }
        BOOL next = FALSE;
        if (FAILED(iterator->MoveNext(&next)) || next == FALSE) {
            break;
        }
    }
    return headers;
}

// Reads at most max_scheme_body_bytes + 1 bytes, to tell an oversized body apart.
base::Result<std::string> read_stream(IStream& stream)
{
    std::string body;
    std::size_t used = 0;
    for (;;) {
        // The step equals what has been read so far, within 16 KiB and 4 MiB. With full reads the
        // buffer is 16384, 32768, then 65536 bytes, so small bodies stay cheap and large ones need
        // few rounds.
        const std::size_t step = std::clamp<std::size_t>(used, 16384, 4 * 1024 * 1024);
        // At this point `used` is at most the limit, so the buffer has room for at least one more
        // byte and a read of zero bytes means the end.
        body.resize(std::min(used + step, max_scheme_body_bytes + 1));
        ULONG read = 0;
        const HRESULT result = stream.Read(body.data() + used, static_cast<ULONG>(body.size() - used), &read);
        if (FAILED(result)) {
            return base::fail("reading the request body failed: {}", hresult_text(result));
        }
        used += read;
        if (used > max_scheme_body_bytes) {
            return base::fail("the request body is larger than {} bytes", max_scheme_body_bytes);
        }
        // S_FALSE reports fewer bytes than asked for, the end of the stream; the bytes that came
        // with it are already counted in `used`.
        if (read == 0 || result == S_FALSE) {
            break;
        }
    }
    body.resize(used);
    return body;
}

}  // namespace

InterceptedRequest read_intercepted_request(ICoreWebView2WebResourceRequest& request)
{
    InterceptedRequest read;
    LPWSTR text = nullptr;
    if (SUCCEEDED(request.get_Method(&text))) {
        read.method = take_string(text);
    }
    if (read.method.empty()) {
        read.method = "GET";
    }
    text = nullptr;
    if (SUCCEEDED(request.get_Uri(&text))) {
        read.uri = take_string(text);
    }
    read.headers = read_headers(request);

    Com<IStream> content;
    if (SUCCEEDED(request.get_Content(content.put())) && content) {
        read.body = read_stream(*content.get());
    }
    const auto declared = content_length(read.headers);
    // With 10 bytes declared and 4 read, the body is lost; so it is when no stream came, as the
    // body is then still the empty string. A failed read keeps its own error instead.
    if (declared && *declared > 0 && read.body && read.body->size() < *declared) {
        read.body_lost = true;
    }
    return read;
}

SchemeResponse body_lost_response()
{
    return SchemeResponse{.status = 500,
                          .headers = {{"Content-Type", "text/plain"}},
                          .body = "the request body did not arrive whole"};
}

std::string header_lines(const Headers& headers)
{
    std::string lines;
    for (const auto& [name, value] : headers.entries()) {
        const bool breaks = name.find_first_of("\r\n:") != std::string::npos ||
                            value.find_first_of("\r\n") != std::string::npos;
        if (name.empty() || breaks) {
            continue;
        }
        // The separator goes in front of a line, so a header left out leaves no blank line behind.
        if (!lines.empty()) {
            lines += "\r\n";
        }
        lines += name;
        lines += ": ";
        lines += value;
    }
    return lines;
}

HRESULT make_web_resource_response(ICoreWebView2Environment& environment, SchemeResponse response,
                                   Com<ICoreWebView2WebResourceResponse>& result)
{
    // The stream keeps its own copy of the bytes.
    auto stream = Com<IStream>::adopt(::SHCreateMemStream(reinterpret_cast<const BYTE*>(response.body.data()),
                                                          static_cast<UINT>(response.body.size())));
    if (!stream) {
        return E_OUTOFMEMORY;
    }
    const std::wstring reason = base::to_wide(base::http_reason_phrase(response.status));
    const std::wstring headers = base::to_wide(header_lines(response.headers));
    return environment.CreateWebResourceResponse(stream.get(), response.status, reason.c_str(),
                                                 headers.c_str(), result.put());
}

}  // namespace velquora::platform::win32::webview2
