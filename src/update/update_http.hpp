#pragma once
// The updater's HTTP requests: the manifest check and the package download send
// theirs the same way (user agent, trust, proxy, time-out, a default Accept).

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/http_client.hpp"
#include "base/url.hpp"
#include "update/updater_settings.hpp"

namespace velquora::update {

inline constexpr std::string_view kUpdaterUserAgent = "shell-plugin-updater/2.9.0";

inline bool is_success_status(int status)
{
    return status >= 200 && status <= 299;
}

// Appends `extra` to `headers`; fails on the first that is not a valid header.
base::Result<void> append_headers(std::vector<base::HttpHeader>& headers,
                                  std::span<const base::HttpHeader> extra);

class UpdateHttp {
  public:
    // Fails on a proxy the client refuses or an extra CA file it cannot read.
    static base::Result<UpdateHttp> create(const UpdaterEnvironment& environment,
                                           std::optional<std::chrono::milliseconds> timeout,
                                           const std::optional<std::string>& proxy);

    // GETs `url` with `headers`, plus "Accept: <accept>" when they have none.
    base::Result<base::HttpResponse> get(const base::Url& url, std::vector<base::HttpHeader> headers,
                                         std::string_view accept,
                                         const base::HttpResponseHandler& handler) const;

  private:
    explicit UpdateHttp(base::HttpClient client) : client_(std::move(client)) {}
    base::HttpClient client_;
};

}  // namespace velquora::update
