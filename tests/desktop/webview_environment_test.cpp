#include "desktop/webview_environment.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "base/file_io.hpp"

namespace velquora::desktop {
namespace {

using platform::SchemeForm;

TEST(BrowserArguments, DefaultsAutoplayAndProxy)
{
    // Every default result starts with this text. The autoplay switch comes next and the proxy
    // last, and since whole strings are compared, order and spacing count.
    const std::string base = "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
    const ProxySetting socks{ProxySetting::Kind::socks5, "h", 1080};
    const ProxySetting http{ProxySetting::Kind::http, "proxy.example", 3128};
    struct Case {
        BrowserArgumentOptions options;
        std::string expected;
    };
    const Case cases[] = {
        {{std::nullopt, true, std::nullopt}, base + " --autoplay-policy=no-user-gesture-required"},
        {{std::nullopt, false, std::nullopt}, base},
        {{std::nullopt, true, socks},
         base + " --autoplay-policy=no-user-gesture-required --proxy-server=socks5://h:1080"},
        {{std::nullopt, false, http}, base + " --proxy-server=http://proxy.example:3128"},
        // Own arguments replace everything, proxy and autoplay included.
        {{std::string("--foo"), true, socks}, "--foo"},
        {{std::string(""), true, std::nullopt}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(browser_arguments(c.options), c.expected);
    }
}

TEST(ParseProxyUrl, AcceptsHttpAndSocks5WithHostAndPort)
{
    const auto socks = parse_proxy_url("socks5://h:1080");
    ASSERT_TRUE(socks) << socks.error().text();
    EXPECT_EQ(socks->kind, ProxySetting::Kind::socks5);
    EXPECT_EQ(socks->host, "h");
    EXPECT_EQ(socks->port, 1080);
    const auto http = parse_proxy_url("http://10.0.0.1:8080/");
    ASSERT_TRUE(http);
    EXPECT_EQ(http->kind, ProxySetting::Kind::http);
    // The slash after the port is accepted and does not disturb the number.
    EXPECT_EQ(http->port, 8080);
    EXPECT_EQ(parse_proxy_url("http://p.example")->port, 80);  // the scheme's default
    // Refused for its scheme alone, as host and port are both there.
    EXPECT_FALSE(parse_proxy_url("ftp://h:21"));
    // Unlike http, which falls back to 80 above, socks5 must name its port.
    EXPECT_FALSE(parse_proxy_url("socks5://h"));
    EXPECT_FALSE(parse_proxy_url("not a url"));
}

TEST(WebviewDataFolder, DefaultRelativeAndAbsolute)
{
    // Compared part by part, as the system reads them: "/" and "\\" both separate on Windows.
    const auto folder = [](auto&&... arguments) {
        // Turns the result into a standard path, so that the comparisons with plain text below go
        // by path elements and not by characters.
        return std::filesystem::path(webview_data_folder(arguments...));
    };
    const std::filesystem::path base = "/home/u/.local/share";
    EXPECT_EQ(folder(base, "org.velquora.desktop", std::nullopt),
              "/home/u/.local/share/org.velquora.desktop");
    // A relative setting is joined to the base and takes the place of the identifier folder; it is
    // not put inside it.
    EXPECT_EQ(folder(base, "org.velquora.desktop", "custom/dir"), "/home/u/.local/share/custom/dir");
    // An absolute setting replaces the base as well.
    EXPECT_EQ(folder(base, "org.velquora.desktop", "/srv/data"), "/srv/data");
    // The settings' text is UTF-8 on every platform, whatever the system's narrow encoding.
    EXPECT_EQ(webview_data_folder(base, "org.velquora.desktop", "Zo\u00eb \u2713").filename().utf8(),
              "Zo\u00eb \u2713");
    // Windows: the local application-data folder plays the base.
    const std::filesystem::path local = "C:/Users/u/AppData/Local";
    EXPECT_EQ(folder(local, "org.velquora.desktop", std::nullopt),
              "C:/Users/u/AppData/Local/org.velquora.desktop");
}

TEST(WindowOrigin, PerStartUrlAndForm)
{
    struct Case {
        const char* url;
        SchemeForm form;
        const char* origin;
    };
    const Case cases[] = {
        {"https://app.example/", SchemeForm::http_localhost, "https://app.example"},
        {"https://app.example:8443/x?y", SchemeForm::native, "https://app.example:8443"},
        {"http://127.0.0.1:80/", SchemeForm::http_localhost, "http://127.0.0.1"},
        {"data:text/html,x", SchemeForm::http_localhost, "null"},
        {"shell://localhost/index.html", SchemeForm::http_localhost, "http://shell.localhost"},
        {"shell://localhost/index.html", SchemeForm::https_localhost, "https://shell.localhost"},
        {"offline://localhost/", SchemeForm::native, "offline://localhost"},
    };
    for (const auto& c : cases) {
        // The result is tested before it is read, so an unexpected refusal names its URL and ends
        // the test.
        const auto origin = window_origin(c.url, c.form);
        ASSERT_TRUE(origin) << c.url;
        EXPECT_EQ(*origin, c.origin) << c.url;
    }
    // Text without a scheme gives no origin at all, which differs from the "null" of a data URL.
    EXPECT_FALSE(window_origin("no scheme", SchemeForm::native));
}

}  // namespace
}  // namespace velquora::desktop
