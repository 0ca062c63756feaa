/*
 * Validates request headers and sends the updater's GET requests through one HTTP client
 * configured at creation. That client carries the user agent, time-out, proxy and extra CA file,
 * so a request supplies only its URL, headers and response handling.
 */
#include "update/update_http.hpp"

namespace velquora::update {

base::Result<void> append_headers(std::vector<base::HttpHeader>& headers,
                                  std::span<const base::HttpHeader> extra)
{
    // Headers ahead of an invalid one stay appended on failure: with two good entries and a bad
    // third, the caller's vector has grown by two.
    for (const auto& header : extra) {
        auto checked = base::make_http_header(header.name, header.value);
        if (!checked) {
            return std::unexpected(checked.error());
        }
        headers.push_back(std::move(*checked));
    }
    return {};
}

base::Result<UpdateHttp> UpdateHttp::create(const UpdaterEnvironment& environment,
                                            std::optional<std::chrono::milliseconds> timeout,
                                            const std::optional<std::string>& proxy)
{
    auto client = base::HttpClient::create({.user_agent = std::string(kUpdaterUserAgent),
                                            .timeout = timeout,
                                            .proxy = proxy,
                                            .extra_ca_file = environment.extra_ca_file});
    if (!client) {
        return std::unexpected(client.error());
    }
    return UpdateHttp(std::move(*client));
}

base::Result<base::HttpResponse> UpdateHttp::get(const base::Url& url, std::vector<base::HttpHeader> headers,
                                                 std::string_view accept,
                                                 const base::HttpResponseHandler& handler) const
{
    // A caller's own Accept header wins. The vector is taken by value, so the default never
    // appears in the caller's list.
    if (!base::find_http_header(headers, "Accept")) {
        headers.push_back({"Accept", std::string(accept)});
    }
    return client_.send({"GET", std::string(url.href()), std::move(headers)}, handler);
}

}  // namespace velquora::update
