#include "base/http_client.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../update/https_test_server.hpp"
#include "environment.hpp"
#include "host.hpp"

namespace {

using namespace std::chrono_literals;
using velquora::base::HttpClient;
using velquora::base::HttpClientOptions;
using velquora::base::HttpRequest;
using velquora::base::HttpResponse;
using velquora::base::HttpResponseHandler;
using velquora::test::HttpsTestServer;

// The transport's own words differ between platforms (libcurl, WinHTTP).
bool says_any(const std::string& text, std::initializer_list<std::string_view> phrases)
{
    return std::ranges::any_of(phrases,
                               [&](std::string_view p) { return text.find(p) != std::string::npos; });
}

struct Fetched {
    HttpResponse response;
    std::string body;
    std::vector<std::size_t> chunks;
};

velquora::base::Result<Fetched> fetch(const HttpClient& client, const std::string& url,
                                      std::vector<velquora::base::HttpHeader> headers = {})
{
    Fetched fetched;
    HttpResponseHandler handler;
    handler.on_chunk = [&](std::span<const std::uint8_t> chunk) {
        fetched.body.append(chunk.begin(), chunk.end());
        fetched.chunks.push_back(chunk.size());
        return true;
    };
    auto response = client.send(HttpRequest{"GET", url, std::move(headers)}, handler);
    if (!response) {
        return std::unexpected(response.error());
    }
    fetched.response = std::move(*response);
    return fetched;
}

class HttpClientTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server_ = new HttpsTestServer(); }
    static void TearDownTestSuite() { delete server_; }

    static HttpClient client(HttpClientOptions options = {})
    {
        if (options.extra_ca_file.empty()) {
            options.extra_ca_file = server_->ca_file();
        }
        auto made = HttpClient::create(std::move(options));
        EXPECT_TRUE(made.has_value());
        return std::move(*made);
    }

    static HttpsTestServer* server_;
};
HttpsTestServer* HttpClientTest::server_ = nullptr;

TEST_F(HttpClientTest, FetchesOverHttpsTrustingTheExtraCaFile)
{
    server_->put("hello.txt", "hello, world\n");
    const auto fetched = fetch(client({.user_agent = "velquora-test/1.0"}), server_->url("/files/hello.txt"),
                               {{"X-Probe", "42"}});
    ASSERT_TRUE(fetched.has_value()) << fetched.error().text();
    EXPECT_EQ(fetched->response.status, 200);
    EXPECT_EQ(fetched->response.reason, "OK");
    EXPECT_EQ(fetched->response.header("content-length"), "13");
    EXPECT_EQ(fetched->body, "hello, world\n");

    const auto log = fetch(client(), server_->url("/log"));
    ASSERT_TRUE(log.has_value());
    const auto requests = nlohmann::json::parse(log->body);
    const auto& headers = requests.back()["headers"];
    EXPECT_EQ(requests.back()["path"], "/files/hello.txt");
    EXPECT_NE(std::ranges::find(headers, nlohmann::json{"User-Agent", "velquora-test/1.0"}), headers.end());
    EXPECT_NE(std::ranges::find(headers, nlohmann::json{"X-Probe", "42"}), headers.end());
}

TEST_F(HttpClientTest, RefusesServersThatNoTrustedCaVouchesFor)
{
    server_->put("hello.txt", "hello");
    for (const std::string& ca : {std::string(), server_->other_ca_file()}) {
        auto plain = HttpClient::create({.extra_ca_file = ca});
        ASSERT_TRUE(plain.has_value());
        const auto fetched = fetch(*plain, server_->url("/files/hello.txt"));
        ASSERT_FALSE(fetched.has_value()) << "extra CA: " << ca;
        EXPECT_NE(fetched.error().text().find("certificate"), std::string::npos) << fetched.error().text();
    }
    EXPECT_FALSE(HttpClient::create({.extra_ca_file = "/nonexistent/ca.pem"}).has_value());
}

TEST_F(HttpClientTest, StreamsTheBodyAsItArrives)
{
    std::string body(300, 'x');
    for (std::size_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<char>('a' + i % 26);
    }
    server_->put("300.bin", body);

    const auto chunked = fetch(client(), server_->url("/chunks/300.bin?sizes=100,150,50"));
    ASSERT_TRUE(chunked.has_value()) << chunked.error().text();
    EXPECT_EQ(chunked->chunks, (std::vector<std::size_t>{100, 150, 50}));
    EXPECT_EQ(chunked->body, body);

    const auto unsized = fetch(client(), server_->url("/nolength/300.bin"));
    ASSERT_TRUE(unsized.has_value()) << unsized.error().text();
    EXPECT_FALSE(unsized->response.header("Content-Length").has_value());
    EXPECT_EQ(unsized->body, body);
}

TEST_F(HttpClientTest, ReportsStatusesAndFollowsRedirects)
{
    server_->put("target.txt", "arrived");
    const auto missing = fetch(client(), server_->url("/status/404"));
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->response.status, 404);
    EXPECT_EQ(missing->response.reason, "Not Found");
    EXPECT_EQ(velquora::base::http_reason_phrase(404), "Not Found");

    const auto moved = fetch(client(), server_->url("/redirect?to=/files/target.txt"));
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->response.status, 200);
    EXPECT_EQ(moved->body, "arrived");
}

TEST_F(HttpClientTest, NeverFollowsARedirectFromHttpsToHttp)
{
    const velquora::test::PlainHttpTestServer plain;
    const auto downgraded = fetch(client(), server_->url("/redirect?to=" + plain.url("/status/200")));
    ASSERT_FALSE(downgraded.has_value()) << "status " << downgraded->response.status;
    // The plain server saw nothing but this question.
    const auto log = fetch(client(), plain.url("/log"));
    ASSERT_TRUE(log.has_value()) << log.error().text();
    EXPECT_EQ(nlohmann::json::parse(log->body), nlohmann::json::array());
}

TEST_F(HttpClientTest, GoesThroughTheProxyForHttps)
{
    const velquora::test::ConnectProxy proxy;
    server_->put("proxied.txt", "through the tunnel");
    const auto fetched = fetch(client({.proxy = proxy.url()}), server_->url("/files/proxied.txt"));
    ASSERT_TRUE(fetched.has_value()) << fetched.error().text();
    EXPECT_EQ(fetched->body, "through the tunnel");
    EXPECT_NE(proxy.requests().find("CONNECT " + server_->host() + ":" + std::to_string(server_->port()) +
                                    " HTTP/1.1"),
              std::string::npos)
        << proxy.requests();
}

TEST_F(HttpClientTest, FailsWithTheTransportsMessage)
{
    server_->put("300.bin", std::string(300, 'z'));
    const auto cut = fetch(client(), server_->url("/cut/300.bin?after=100"));
    ASSERT_FALSE(cut.has_value());
    EXPECT_TRUE(says_any(cut.error().text(), {"transfer closed with 200 bytes remaining",
                                              "closed with 200 bytes of the body missing"}))
        << cut.error().text();

    const auto slow = fetch(client({.timeout = 500ms}), server_->url("/drip/300.bin?interval=0.2"));
    ASSERT_FALSE(slow.has_value());
    EXPECT_NE(slow.error().text().find("timed out"), std::string::npos) << slow.error().text();

    const auto refused = fetch(
        client(), "https://127.0.0.1:" + std::to_string(velquora::test::closed_port()) + "/files/300.bin");
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(
        says_any(refused.error().text(), {"Couldn't connect to server", "could not connect to the server"}))
        << refused.error().text();

    EXPECT_FALSE(fetch(client(), "ftp://127.0.0.1/x").has_value());
}

TEST_F(HttpClientTest, StopsWhenTheCallerSaysSo)
{
    // Far more than one read takes, in two pieces: the first may arrive alone or
    // with the start of the second, so the test counts calls rather than bytes.
    constexpr std::size_t total = 4 * 1024 * 1024;
    server_->put("large.bin", std::string(total, 'z'));
    std::size_t received = 0;
    int calls = 0;
    HttpResponseHandler cancel{.on_response = {}, .on_chunk = [&](std::span<const std::uint8_t> chunk) {
                                   received += chunk.size();
                                   ++calls;
                                   return false;
                               }};
    const auto cancelled = client().send(
        {"GET", server_->url("/chunks/large.bin?sizes=100," + std::to_string(total - 100)), {}}, cancel);
    ASSERT_TRUE(cancelled.has_value()) << cancelled.error().text();
    EXPECT_EQ(calls, 1);
    EXPECT_GE(received, 100U);
    EXPECT_LT(received, total);

    bool any_chunk = false;
    HttpResponseHandler skip{.on_response = [](const HttpResponse& r) { return r.status == 200; },
                             .on_chunk = [&](std::span<const std::uint8_t>) { return any_chunk = true; }};
    server_->put("404-body.bin", "x");
    const auto declined = client().send({"GET", server_->url("/files/nothing-here"), {}}, skip);
    ASSERT_TRUE(declined.has_value());
    EXPECT_EQ(declined->status, 404);
    EXPECT_FALSE(any_chunk);
}

TEST_F(HttpClientTest, UsesTheCallersProxyAndNoneFromTheEnvironment)
{
    server_->put("hello.txt", "hello");
    const std::string dead = "http://127.0.0.1:" + std::to_string(velquora::test::closed_port());
    const std::vector<std::pair<std::string, std::string>> dead_proxies = {
        {"http_proxy", dead}, {"https_proxy", dead}, {"HTTPS_PROXY", dead},
        {"all_proxy", dead},  {"ALL_PROXY", dead},
    };
    auto bypass_all = dead_proxies;
    bypass_all.emplace_back("NO_PROXY", "*");
    bypass_all.emplace_back("no_proxy", "*");
    const velquora::test::ConnectProxy proxy;
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> environment;
        std::optional<std::string> proxy;
        // Wine's WinHTTP takes the system's default proxy from http_proxy; Windows
        // reads it from the registry alone.
        bool wine_differs;
    };
    const Case cases[] = {
        {"no proxy given: straight to the server", dead_proxies, std::nullopt, true},
        {"a proxy given: through it, whatever NO_PROXY says", bypass_all, proxy.url(), false},
    };
    const std::string tunnel = "CONNECT " + server_->host() + ":" + std::to_string(server_->port());
    std::string not_run;
    for (const auto& c : cases) {
        if (c.wine_differs && velquora::test::under_wine()) {
            not_run += "\n" + c.name +
                       ": not run under Wine, whose WinHTTP takes its default proxy from "
                       "the http_proxy variable (Windows does not)";
            continue;
        }
        const velquora::test::ScopedEnvironment environment(c.environment);
        const std::size_t tunnels_before = proxy.requests().size();
        const auto fetched = fetch(client({.proxy = c.proxy}), server_->url("/files/hello.txt"));
        ASSERT_TRUE(fetched.has_value()) << c.name << ": " << fetched.error().text();
        EXPECT_EQ(fetched->body, "hello") << c.name;

        const std::string tunnels = proxy.requests().substr(tunnels_before);
        EXPECT_EQ(tunnels.find(tunnel) != std::string::npos, c.proxy.has_value())
            << c.name << ": " << tunnels;
    }
    if (!not_run.empty()) {
        GTEST_SKIP() << not_run;
    }
}

TEST(HttpHeaders, RefusesNamesAndValuesThatAreNotHeaders)
{
    EXPECT_TRUE(velquora::base::make_http_header("Accept", "application/json").has_value());
    EXPECT_TRUE(velquora::base::make_http_header("X-Empty", "").has_value());
    EXPECT_TRUE(velquora::base::make_http_header("X-Tab", "a\tb").has_value());
    const std::pair<std::string_view, std::string_view> bad[] = {
        {"", "v"},
        {"Bad Name", "v"},
        {"Bad:Name", "v"},
        {"X-Line", "a\r\nInjected: 1"},
        {"X-Nul", std::string_view("a\0b", 3)},
    };
    for (const auto& [name, value] : bad) {
        EXPECT_FALSE(velquora::base::make_http_header(name, value).has_value()) << name;
    }
}

TEST(HttpClientOptions, RefusesProxiesItCannotUse)
{
    for (const std::string proxy : {"not a url", "ftp://proxy:21", "http://", "socks5://:1080"}) {
        EXPECT_FALSE(HttpClient::create({.proxy = proxy}).has_value()) << proxy;
    }
    EXPECT_TRUE(HttpClient::create({.proxy = "http://proxy.example:3128"}).has_value());
    // WinHTTP reaches proxies in plain http only.
    EXPECT_EQ(HttpClient::create({.proxy = "socks5h://127.0.0.1:1080"}).has_value(),
              !velquora::test::on_windows());
}

}  // namespace
