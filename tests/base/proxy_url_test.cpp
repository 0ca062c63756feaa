#include "base/proxy_url.hpp"

#include <gtest/gtest.h>

namespace velquora::base {
namespace {

TEST(ProxyUrl, ReadsTheProxySchemesWithAHost)
{
    struct Case {
        std::string_view text;
        ProxyScheme scheme;
        std::string_view address;  // what a log line shows
    };
    const Case cases[] = {
        {"http://proxy.example:3128", ProxyScheme::http, "http://proxy.example:3128"},
        {"HTTPS://user:secret@proxy.example/", ProxyScheme::https, "https://proxy.example:443"},
        {"socks5h://[::1]:1080", ProxyScheme::socks5h, "socks5h://[::1]:1080"},
        {"socks4a://10.0.0.1", ProxyScheme::socks4a, "socks4a://10.0.0.1"},
    };
    for (const auto& c : cases) {
        const auto proxy = parse_proxy_url(c.text);
        ASSERT_TRUE(proxy.has_value()) << c.text << ": " << proxy.error().text();
        EXPECT_EQ(proxy->scheme, c.scheme) << c.text;
        EXPECT_EQ(proxy->address(), c.address) << c.text;
    }
}

TEST(ProxyUrl, RefusesWithoutRepeatingTheUrl)
{
    struct Case {
        std::string_view text;
        std::string_view error;
    };
    const Case cases[] = {
        {"not a url", "invalid URL: relative URL without a base"},
        {"http://", "invalid URL: missing host"},
        {"ftp://user:secret@proxy:21", kUnusableProxyError},
        {"socks5://:1080", "invalid URL: missing host"},
        {"socks5:proxy:1080", kUnusableProxyError},  // no "//": no host
    };
    for (const auto& c : cases) {
        const auto proxy = parse_proxy_url(c.text);
        ASSERT_FALSE(proxy.has_value()) << c.text;
        EXPECT_EQ(proxy.error().text(), c.error) << c.text;
    }
}

TEST(ProxyUrl, WebViewsTakeHttpOrSocks5WithAPort)
{
    struct Case {
        std::string_view text;
        std::string_view error;  // empty: accepted
    };
    const Case cases[] = {
        {"http://p.example", ""},  // the scheme's default port
        {"socks5://h:1080", ""},
        {"socks5://h", kWebViewProxyPortError},
        {"https://p.example:443", kWebViewProxySchemeError},
        {"socks5h://h:1080", kWebViewProxySchemeError},
    };
    for (const auto& c : cases) {
        const auto proxy = parse_web_view_proxy_url(c.text);
        if (c.error.empty()) {
            EXPECT_TRUE(proxy.has_value()) << c.text << ": " << proxy.error().text();
        } else {
            ASSERT_FALSE(proxy.has_value()) << c.text;
            EXPECT_EQ(proxy.error().text(), c.error) << c.text;
        }
    }
}

}  // namespace
}  // namespace velquora::base
