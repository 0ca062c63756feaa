// The HTTP client on WinHTTP, synchronous, one request handle per send().
//
// Trust: WinHTTP checks the server against the system store as it always does. With
// an extra CA file, a chain that ends in one of its certificates is accepted too:
// WinHTTP is told to let an unknown root (and the name, checked again here) through,
// and before the request leaves (the sending-request callback, after the TLS
// handshake) the server's certificate is checked here: its chain must either be
// trusted by the system or end in an extra CA, and the SSL policy (name, usage,
// validity) must hold either way. Nothing else is relaxed; a server that fails is
// cut off before it sees the request.

#include <windows.h>

#include <wincrypt.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "base/file_io.hpp"
#include "base/http_client.hpp"
#include "base/text_format.hpp"
#include "base/wide_text.hpp"

namespace velquora::base {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kTimedOut = "the request timed out";

// WinHTTP's own description of its error codes, which live in winhttp.dll rather
// than in the system's message table.
std::string winhttp_message(DWORD code)
{
    switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
        return std::string(kTimedOut);
    case ERROR_WINHTTP_CANNOT_CONNECT:
        return "could not connect to the server";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        return "the server's name could not be resolved";
    case ERROR_WINHTTP_CONNECTION_ERROR:
        return "the connection to the server was reset or closed";
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
    case ERROR_WINHTTP_INVALID_URL:
        return "the URL is not an http or https URL";
    case ERROR_WINHTTP_SECURE_FAILURE:
        return "the TLS connection failed: the server's certificate is not trusted";
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        return "the TLS connection failed: the server's certificate or the handshake was refused";
    case ERROR_WINHTTP_REDIRECT_FAILED:
        return "a redirect was refused (from https to http, or too many)";
    default:
        break;
    }
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                              FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                          ::GetModuleHandleW(L"winhttp.dll"), code, 0,
                                          reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length > 0 ? to_utf8(std::wstring_view(text, length)) : std::string();
    ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
        message.pop_back();
    }
    return message.empty() ? "HTTP transfer failed (WinHTTP error " + std::to_string(code) + ")" : message;
}

struct Handle {
    HINTERNET handle = nullptr;
    Handle() = default;
    explicit Handle(HINTERNET h) : handle(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle()
    {
        if (handle != nullptr) {
            ::WinHttpCloseHandle(handle);
        }
    }
};

struct StoreCloser {
    void operator()(HCERTSTORE store) const { ::CertCloseStore(store, 0); }
};
using Store = std::unique_ptr<void, StoreCloser>;

// The certificates of a PEM file, in a memory store.
Result<Store> load_pem_store(const std::string& path)
{
    const auto read = read_file(Path(path));
    if (!read) {
        return fail("Cannot read the CA file {}", path);
    }
    const std::string& pem = *read;
    Store store(::CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr));
    constexpr std::string_view begin = "-----BEGIN CERTIFICATE-----";
    constexpr std::string_view end = "-----END CERTIFICATE-----";
    std::size_t at = 0;
    int count = 0;
    while ((at = pem.find(begin, at)) != std::string::npos) {
        const std::size_t stop = pem.find(end, at);
        if (stop == std::string::npos) {
            break;
        }
        const std::string block = pem.substr(at, stop + end.size() - at);
        DWORD size = 0;
        if (::CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                                   nullptr, &size, nullptr, nullptr)) {
            std::vector<BYTE> der(size);
            if (::CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                                       CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr) &&
                ::CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING, der.data(), size,
                                                   CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
                ++count;
            }
        }
        at = stop + end.size();
    }
    if (count == 0) {
        return fail("The CA file {} holds no certificate", path);
    }
    return store;
}

// True when the chain built for the server's certificate passes the SSL policy for
// `host`, trusted either by the system or (with `extra`) through an extra CA.
bool chain_passes(PCCERT_CONTEXT server, HCERTSTORE extra, const std::wstring& host, std::string& why)
{
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (!::CertGetCertificateChain(nullptr, server, nullptr, extra, &para, 0, nullptr, &chain)) {
        why = "no chain could be built";
        return false;
    }
    const std::unique_ptr<const CERT_CHAIN_CONTEXT, decltype(&::CertFreeCertificateChain)> owned(
        chain, &::CertFreeCertificateChain);
    // The chain's own findings first, without leaning on the policy check for them:
    // a chain the system trusts has none; one that ends in an extra CA has only the
    // finding that its root is not the system's.
    const DWORD findings = chain->TrustStatus.dwErrorStatus;
    bool extra_root = false;
    if (extra != nullptr && chain->cChain > 0 && chain->rgpChain[0]->cElement > 0) {
        const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
        const PCCERT_CONTEXT root = simple->rgpElement[simple->cElement - 1]->pCertContext;
        const PCCERT_CONTEXT match =
            ::CertFindCertificateInStore(extra, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, root, nullptr);
        if (match != nullptr) {
            extra_root = true;
            ::CertFreeCertificateContext(match);
        }
    }
    if (extra_root ? (findings & ~static_cast<DWORD>(CERT_TRUST_IS_UNTRUSTED_ROOT)) != 0 : findings != 0) {
        why = base::format("no trusted certificate authority vouches for it (chain status 0x{:08X})",
                           static_cast<unsigned long>(findings));
        return false;
    }
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = const_cast<wchar_t*>(host.c_str());
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    // An extra CA is not in the system's root store: only that finding is waived,
    // and only for a chain that ends in one of them.
    if (extra_root) {
        policy.dwFlags = CERT_CHAIN_POLICY_ALLOW_UNKNOWN_CA_FLAG;
    }
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    if (!::CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status)) {
        why = "the chain could not be checked";
        return false;
    }
    if (status.dwError != 0) {
        why = base::format("{} (0x{:08X})", std::system_category().message(static_cast<int>(status.dwError)),
                           static_cast<unsigned long>(status.dwError));
        return false;
    }
    return true;
}

struct Exchange {
    HCERTSTORE extra = nullptr;
    std::wstring host;
    std::string refused;  // why the server's certificate was refused
};

void CALLBACK on_status(HINTERNET request, DWORD_PTR context, DWORD status, LPVOID, DWORD)
{
    if (status != WINHTTP_CALLBACK_STATUS_SENDING_REQUEST || context == 0) {
        return;
    }
    auto& exchange = *reinterpret_cast<Exchange*>(context);
    PCCERT_CONTEXT server = nullptr;
    DWORD size = sizeof server;
    if (!::WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &server, &size) ||
        server == nullptr) {
        return;  // plain http
    }
    std::string why;
    if (!chain_passes(server, exchange.extra, exchange.host, why)) {
        exchange.refused = why.empty() ? "refused" : why;
        // Closing the handle here ends the send before the request is written.
        ::WinHttpCloseHandle(request);
    }
    ::CertFreeCertificateContext(server);
}

// The proxy as WinHTTP names it ("host:port"), for an http proxy URL; WinHTTP talks
// to proxies in plain http only (https is tunnelled through them).
std::optional<std::string> winhttp_proxy(std::string_view url)
{
    constexpr std::string_view scheme = "http://";
    if (url.size() <= scheme.size() ||
        !std::ranges::equal(url.substr(0, scheme.size()), scheme,
                            [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b; })) {
        return std::nullopt;
    }
    std::string_view rest = url.substr(scheme.size());
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (rest.empty() || rest.front() == ':' || rest.find('@') != std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(rest);
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

Result<std::wstring> query_text(HINTERNET request, DWORD what)
{
    DWORD size = 0;
    ::WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                          WINHTTP_NO_HEADER_INDEX);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        return std::wstring();
    }
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (!::WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                               WINHTTP_NO_HEADER_INDEX)) {
        return fail(winhttp_message(::GetLastError()));
    }
    text.resize(size / sizeof(wchar_t));
    return text;
}

Result<HttpResponse> read_head(HINTERNET request)
{
    HttpResponse response;
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
        return fail(winhttp_message(::GetLastError()));
    }
    response.status = static_cast<int>(status);
    auto reason = query_text(request, WINHTTP_QUERY_STATUS_TEXT);
    if (!reason) {
        return std::unexpected(reason.error());
    }
    response.reason = to_utf8(*reason);
    auto raw = query_text(request, WINHTTP_QUERY_RAW_HEADERS_CRLF);
    if (!raw) {
        return std::unexpected(raw.error());
    }
    const std::string lines = to_utf8(*raw);
    std::size_t start = lines.find("\r\n");  // after the status line
    while (start != std::string::npos && start + 2 < lines.size()) {
        start += 2;
        const std::size_t stop = lines.find("\r\n", start);
        const std::string_view line = std::string_view(lines).substr(
            start, stop == std::string::npos ? std::string::npos : stop - start);
        if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
            response.headers.push_back(
                {std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
        }
        start = stop;
    }
    return response;
}

}  // namespace

struct HttpClient::Impl {
    HttpClientOptions options;
    Store extra_roots;
    std::wstring agent;
    std::optional<std::wstring> proxy;
};

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

Result<HttpClient> HttpClient::create(HttpClientOptions options)
{
    auto impl = std::make_unique<Impl>();
    // The proxy URL may carry credentials, so the message does not repeat it.
    if (options.proxy) {
        auto proxy = winhttp_proxy(*options.proxy);
        if (!proxy) {
            return fail("The proxy URL is not usable: on Windows it must be an http URL with a host");
        }
        impl->proxy = to_wide(*proxy);
    }
    if (!options.extra_ca_file.empty()) {
        auto store = load_pem_store(options.extra_ca_file);
        if (!store) {
            return std::unexpected(store.error());
        }
        impl->extra_roots = std::move(*store);
    }
    impl->agent = to_wide(options.user_agent);
    impl->options = std::move(options);
    return HttpClient(std::move(impl));
}

Result<HttpResponse> HttpClient::send(const HttpRequest& request, const HttpResponseHandler& handler) const
{
    const auto started = Clock::now();
    const auto& timeout = impl_->options.timeout;
    // WinHTTP's time-outs are per operation; the limit is on the whole exchange, so
    // each wait gets what is left of it.
    auto left_ms = [&]() -> int {
        if (!timeout) {
            return 0;  // WinHTTP: no limit
        }
        const auto left =
            *timeout - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
        return static_cast<int>(std::max<std::int64_t>(1, left.count()));
    };
    auto expired = [&] { return timeout && Clock::now() - started >= *timeout; };

    const std::wstring url = to_wide(request.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    if (!::WinHttpCrackUrl(url.c_str(), 0, 0, &parts) ||
        (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)) {
        return fail(winhttp_message(ERROR_WINHTTP_UNRECOGNIZED_SCHEME));
    }
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) {
        path = L"/";
    }

    const Handle session(impl_->proxy ? ::WinHttpOpen(impl_->agent.c_str(), WINHTTP_ACCESS_TYPE_NAMED_PROXY,
                                                      impl_->proxy->c_str(), WINHTTP_NO_PROXY_BYPASS, 0)
                                      : ::WinHttpOpen(impl_->agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                                      WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (session.handle == nullptr) {
        return fail(winhttp_message(::GetLastError()));
    }
    const Handle connection(::WinHttpConnect(session.handle, host.c_str(), parts.nPort, 0));
    if (connection.handle == nullptr) {
        return fail(winhttp_message(::GetLastError()));
    }
    const std::wstring method = to_wide(request.method);
    const DWORD secure = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
    HINTERNET raw_request = ::WinHttpOpenRequest(connection.handle, method.c_str(), path.c_str(), nullptr,
                                                 WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, secure);
    if (raw_request == nullptr) {
        return fail(winhttp_message(::GetLastError()));
    }
    // Owned by `request_handle` unless the certificate check closes it first.
    Handle request_handle(raw_request);

    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
    ::WinHttpSetOption(raw_request, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
    Exchange exchange{impl_->extra_roots.get(), host, {}};
    // Every https request is checked here, not only those an extra CA may vouch for:
    // a resumed TLS session can skip the transport's own check.
    if (secure != 0) {
        if (impl_->extra_roots) {
            // The name is checked in on_status too, with the chain; WinHTTP's own check
            // is left out here because some implementations of it ignore IP addresses.
            DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
            ::WinHttpSetOption(raw_request, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
        }
        DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&exchange);
        ::WinHttpSetOption(raw_request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context);
        ::WinHttpSetStatusCallback(raw_request, &on_status, WINHTTP_CALLBACK_FLAG_SEND_REQUEST, 0);
    }

    std::wstring headers;
    for (const auto& header : request.headers) {
        if (!make_http_header(header.name, header.value)) {
            return fail("invalid HTTP header {}", header.name);
        }
        headers += to_wide(header.name) + L": " + to_wide(header.value) + L"\r\n";
    }
    const int first_wait = left_ms();
    ::WinHttpSetTimeouts(raw_request, first_wait, first_wait, first_wait, first_wait);
    const bool sent =
        ::WinHttpSendRequest(raw_request, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                             static_cast<DWORD>(headers.size()), WINHTTP_NO_REQUEST_DATA, 0, 0, 0);
    if (!exchange.refused.empty()) {
        request_handle.handle = nullptr;  // closed by the check
        return fail("the server's certificate is not trusted: {}", exchange.refused);
    }
    if (!sent || !::WinHttpReceiveResponse(raw_request, nullptr)) {
        const DWORD error = ::GetLastError();
        return fail(expired() ? std::string(kTimedOut) : winhttp_message(error));
    }
    auto response = read_head(raw_request);
    if (!response) {
        return response;
    }
    // WinHTTP hands back the redirect it would not follow; that is a failure here as
    // on every platform, not a response.
    if (secure != 0 && response->status >= 300 && response->status < 400) {
        if (auto location = response->header("Location");
            location && location->size() >= 5 &&
            std::ranges::equal(location->substr(0, 5), std::string_view("http:"),
                               [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b; })) {
            return fail(winhttp_message(ERROR_WINHTTP_REDIRECT_FAILED));
        }
    }
    if (handler.on_response && !handler.on_response(*response)) {
        return response;
    }
    const bool no_body = request.method == "HEAD" || response->status == 204 || response->status == 304;
    std::optional<std::uint64_t> declared;
    if (auto length = response->header("Content-Length"); length && !no_body) {
        std::uint64_t value = 0;
        bool digits = !length->empty();
        for (const char c : *length) {
            digits = digits && c >= '0' && c <= '9';
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (digits) {
            declared = value;
        }
    }
    std::vector<std::uint8_t> buffer(512 * 1024);
    std::uint64_t received = 0;
    while (!no_body) {
        const int wait = left_ms();
        ::WinHttpSetTimeouts(raw_request, wait, wait, wait, wait);
        DWORD available = 0;
        if (!::WinHttpQueryDataAvailable(raw_request, &available)) {
            const DWORD error = ::GetLastError();
            return fail(expired() ? std::string(kTimedOut) : winhttp_message(error));
        }
        if (expired()) {
            return fail(std::string(kTimedOut));
        }
        if (available == 0) {
            break;
        }
        DWORD read = 0;
        if (!::WinHttpReadData(raw_request, buffer.data(),
                               std::min<DWORD>(available, static_cast<DWORD>(buffer.size())), &read)) {
            const DWORD error = ::GetLastError();
            return fail(expired() ? std::string(kTimedOut) : winhttp_message(error));
        }
        if (read == 0) {
            break;
        }
        received += read;
        if (handler.on_chunk && !handler.on_chunk(std::span<const std::uint8_t>(buffer.data(), read))) {
            return response;
        }
    }
    if (declared && received < *declared) {
        return fail("the connection closed with {} bytes of the body missing", *declared - received);
    }
    return response;
}

}  // namespace velquora::base
