// The HTTP client on libcurl. Peer and host verification stay on whatever the
// options say; trust can only be widened by an extra CA file, never switched off.

#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>
#include <mutex>

#include <curl/curl.h>

#include "base/file_io.hpp"
#include "base/http_client.hpp"
#include "base/proxy_url.hpp"

namespace velquora::base {
namespace {

// libcurl's global set-up must run once before any handle exists.
void ensure_curl_initialised()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Result<std::string> read_whole_file(const std::string& path)
{
    auto read = read_file(path);
    if (!read) {
        return fail("Cannot read the CA file {}: {}", path, read.error().text());
    }
    return read;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

struct Transfer {
    const HttpResponseHandler* handler = nullptr;
    HttpResponse response;
    bool delivered = false;  // on_response has been called
    bool stopped = false;    // the caller declined the body or cancelled

    bool deliver()
    {
        delivered = true;
        return !handler->on_response || handler->on_response(response);
    }

    static size_t on_header(char* data, size_t size, size_t count, void* self)
    {
        auto& t = *static_cast<Transfer*>(self);
        const std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            // A new status line: an interim or redirect response's headers are forgotten.
            t.response = {};
            const std::string_view rest = trim(line);
            const std::size_t first = rest.find(' ');
            if (first != std::string_view::npos) {
                const std::string_view after = rest.substr(first + 1);
                const std::size_t second = after.find(' ');
                const std::string_view code = after.substr(0, second);
                int status = 0;
                for (const char c : code) {
                    status = c >= '0' && c <= '9' ? status * 10 + (c - '0') : status;
                }
                t.response.status = status;
                if (second != std::string_view::npos) {
                    t.response.reason = std::string(trim(after.substr(second + 1)));
                }
            }
        } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
            t.response.headers.push_back(
                {std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
        }
        return size * count;
    }

    static size_t on_body(char* data, size_t size, size_t count, void* self)
    {
        auto& t = *static_cast<Transfer*>(self);
        const size_t length = size * count;
        if (!t.delivered && !t.deliver()) {
            t.stopped = true;
            return 0;
        }
        if (t.handler->on_chunk &&
            !t.handler->on_chunk(std::span(reinterpret_cast<const std::uint8_t*>(data), length))) {
            t.stopped = true;
            return 0;
        }
        return length;
    }
};

struct EasyHandle {
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    ~EasyHandle()
    {
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
    }
};

}  // namespace

struct HttpClient::Impl {
    HttpClientOptions options;
    // With an extra CA file: its certificates, plus the system's bundle unless the
    // system's CA directory is used instead.
    std::string ca_bundle;
    std::string ca_directory;
};

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

Result<HttpClient> HttpClient::create(HttpClientOptions options)
{
    ensure_curl_initialised();
    if (options.proxy) {
        if (auto proxy = parse_proxy_url(*options.proxy); !proxy) {
            return std::unexpected(proxy.error());
        }
    }
    auto impl = std::make_unique<Impl>();
    if (!options.extra_ca_file.empty()) {
        // Trusting a CA besides the system's must not take the system's away. Where
        // libcurl knows the system's CA directory, that keeps them: OpenSSL reads a
        // certificate from it only when a chain needs one, while the system's bundle
        // file (which an in-memory bundle replaces) is parsed whole for every
        // connection, tens of milliseconds. Otherwise the bundle goes first in ours.
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        if (info->capath != nullptr && info->capath[0] != '\0') {
            impl->ca_directory = info->capath;
        } else if (info->cainfo != nullptr) {
            if (auto system = read_whole_file(info->cainfo)) {
                impl->ca_bundle = std::move(*system);
                impl->ca_bundle += '\n';
            }
        }
        auto extra = read_whole_file(options.extra_ca_file);
        if (!extra) {
            return std::unexpected(extra.error());
        }
        impl->ca_bundle += *extra;
    }
    impl->options = std::move(options);
    return HttpClient(std::move(impl));
}

Result<HttpResponse> HttpClient::send(const HttpRequest& request, const HttpResponseHandler& handler) const
{
    EasyHandle easy;
    if (easy.curl == nullptr) {
        return fail("The HTTP client could not be initialised");
    }
    CURL* curl = easy.curl;
    char error_text[CURL_ERROR_SIZE] = {};
    Transfer transfer;
    transfer.handler = &handler;

    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Never let a redirect downgrade an https request to plain http.
    const bool plain = request.url.starts_with("http:") || request.url.starts_with("HTTP:");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, plain ? "http,https" : "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 512L * 1024L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, impl_->options.user_agent.c_str());
    curl_blob bundle{impl_->ca_bundle.data(), impl_->ca_bundle.size(), CURL_BLOB_NOCOPY};
    if (!impl_->ca_bundle.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &bundle);
        curl_easy_setopt(curl, CURLOPT_PROXY_CAINFO_BLOB, &bundle);
    }
    if (!impl_->ca_directory.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAPATH, impl_->ca_directory.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXY_CAPATH, impl_->ca_directory.c_str());
    }
    if (impl_->options.timeout) {
        const long ms = std::max<long>(1, static_cast<long>(impl_->options.timeout->count()));
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, ms);
    } else {
        // 0 would mean libcurl's own 300 s connect limit; this is its largest value.
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(INT_MAX));
    }
    // Only the caller chooses the proxy: left unset, libcurl takes one from
    // http_proxy, https_proxy or ALL_PROXY, and NO_PROXY makes it skip the one given.
    curl_easy_setopt(curl, CURLOPT_PROXY, impl_->options.proxy ? impl_->options.proxy->c_str() : "");
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
    if (request.method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    for (const auto& header : request.headers) {
        if (!make_http_header(header.name, header.value)) {
            return fail("invalid HTTP header {}", header.name);
        }
        // "Name;" is libcurl's way to send a header with an empty value.
        const std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
        easy.headers = curl_slist_append(easy.headers, line.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, easy.headers);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_WRITE_ERROR && transfer.stopped) {
        return transfer.response;
    }
    if (code != CURLE_OK) {
        return fail(std::string(error_text[0] != '\0' ? error_text : curl_easy_strerror(code)));
    }
    if (!transfer.delivered) {
        transfer.deliver();
    }
    return transfer.response;
}

}  // namespace velquora::base
