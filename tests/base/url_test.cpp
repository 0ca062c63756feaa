// What the wpt data and the Node oracle leave open: failure texts, ill-formed UTF-8, port
// accessors, equality, the setters, and a few cases where the Node on these machines
// answers differently from the URL Standard.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/url.hpp"
#include "url_expect.hpp"

namespace {

using velquora::base::Url;

// For text that is meant to parse. A failure is recorded but does not stop the test, and an empty
// Url is returned in its place. The streamed message is evaluated only when the check fails, so
// error() is not called on a good result.
Url must_parse(std::string_view text, const Url* base = nullptr)
{
    auto url = Url::parse(text, base);
    EXPECT_TRUE(url) << text << ": " << url.error().text();
    return url ? *url : Url();
}

// Every component must read the same from a URL changed in place as from a fresh parse
// of its serialisation, which checks the offsets the setters recompute.
void expect_consistent(const Url& url)
{
    // The fresh copy gets its offsets from the parser alone. A setter that wrote the right text
    // but left an old offset behind would match in href() and differ in one of the components.
    auto fresh = must_parse(url.href());
    EXPECT_EQ(url.href(), fresh.href());
    EXPECT_EQ(url.username(), fresh.username());
    EXPECT_EQ(url.password(), fresh.password());
    EXPECT_EQ(url.host(), fresh.host());
    EXPECT_EQ(url.pathname(), fresh.pathname());
    EXPECT_EQ(url.search(), fresh.search());
    EXPECT_EQ(url.hash(), fresh.hash());
}

TEST(Url, FailuresSayWhatIsWrong)
{
    struct Case {
        const char* input;
        const char* base;
        const char* text;
    };
    // Inputs that look alike must reach different messages. %25 decodes to '%', which a domain may
    // not contain. %C2%AD is a soft hyphen, which the domain mapping removes, leaving an empty
    // host. The bytes E2 80 8D are a zero-width joiner with nothing before it to join. 65536 is
    // one more than a 16-bit port can hold. The scheme sc is not special, so its host follows
    // other rules and has its own message for '<'.
    const Case cases[] = {
        {"foo", nullptr, "invalid URL: relative URL without a base"},
        {"", nullptr, "invalid URL: relative URL without a base"},
        {"foo", "sc:opaque", "invalid URL: relative URL against a base without a hierarchical path"},
        {"http://[::1/", nullptr, "invalid URL: invalid IPv6 address"},
        {"http://[1::2::3]/", nullptr, "invalid URL: invalid IPv6 address"},
        {"http://1.2.3.256/", nullptr, "invalid URL: invalid IPv4 address"},
        {"http://a b/", nullptr, "invalid URL: invalid domain character"},
        {"http://a%25b/", nullptr, "invalid URL: invalid domain character"},
        {"http://\xE2\x80\x8D.example/", nullptr, "invalid URL: invalid domain name"},
        {"http://%C2%AD/", nullptr, "invalid URL: empty host"},
        {"sc://a<b/", nullptr, "invalid URL: invalid host character"},
        {"http://example.com:65536/", nullptr, "invalid URL: port out of range"},
        {"http://example.com:8x/", nullptr, "invalid URL: invalid port"},
        {"http://user@/", nullptr, "invalid URL: credentials without a host"},
        {"http:///", nullptr, "invalid URL: missing host"},
        {"sc://:1/", nullptr, "invalid URL: missing host"},
    };
    velquora::base::test::IdnaGaps gaps;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        std::optional<Url> base;
        if (c.base != nullptr) {
            base = must_parse(c.base);
        }
        auto url = Url::parse(c.input, base ? &*base : nullptr);
        // Has to come before the assertions: without international domains the URL is refused too,
        // but with another text than the row expects.
        if (gaps.missing(url)) {
            continue;
        }
        ASSERT_FALSE(url) << url->href();
        EXPECT_EQ(url.error().text(), c.text);
    }
    if (gaps.count() > 0) {
        GTEST_SKIP() << gaps.summary();
    }
}

// Node's parser on these machines answers these differently; these are the standard's.
TEST(Url, FollowsTheStandardWhereNodeStrays)
{
    struct Case {
        const char* input;
        const char* base;
        const char* href;  // nullptr: a failure
    };
    // "../.." cannot climb above the root, so only "/" is left. "#x" keeps the empty query of its
    // base, which is why "?" stays in the result. In an opaque path the space just before "?" is
    // written as %20.
    const Case cases[] = {
        {"sc://host/..", nullptr, "sc://host/"},
        {"../..", "sc:/a/b", "sc:/"},
        {"#x", "http://example.org/a/b?", "http://example.org/a/b?#x"},
        {"http://host/^", nullptr, "http://host/%5E"},
        {"sc:opaque ?q", nullptr, "sc:opaque%20?q"},
        {"http://xn--a.example/", nullptr, "http://xn--a.example/"},
        {"http://\xD9\xA0.com/", nullptr, nullptr},   // an Arabic-Indic digit alone: bidi rule 1
        {"http://a\xD9\xA0.com/", nullptr, nullptr},  // left-to-right label with an Arabic number
    };
    velquora::base::test::IdnaGaps gaps;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        std::optional<Url> base;
        if (c.base != nullptr) {
            base = must_parse(c.base);
        }
        auto url = Url::parse(c.input, base ? &*base : nullptr);
        if (gaps.missing(url)) {
            continue;
        }
        if (c.href == nullptr) {
            EXPECT_FALSE(url) << url->href();
        } else {
            ASSERT_TRUE(url) << url.error().text();
            EXPECT_EQ(url->href(), c.href);
        }
    }
    if (gaps.count() > 0) {
        GTEST_SKIP() << gaps.summary();
    }
}

// Where the system has no IDNA engine, a non-ASCII host is refused with the error that
// says why, and ASCII hosts (punycode ones too) are untouched.
TEST(Url, InternationalHostsAreConvertedOrRefusedWithTheReason)
{
    const auto supported = velquora::base::international_domains_supported();
    auto url = Url::parse("https://M\xC3\xBCnchen.example/");
    if (supported) {
        ASSERT_TRUE(url) << url.error().text();
        EXPECT_EQ(url->hostname(), "xn--mnchen-3ya.example");
    } else {
        ASSERT_FALSE(url) << url->href();
        // The parser must return the very error that international_domains_supported() gives,
        // because IdnaGaps recognises an unchecked case by comparing those two texts.
        EXPECT_EQ(url.error(), supported.error());
        EXPECT_TRUE(url.error().text().starts_with("invalid URL: ")) << url.error().text();
    }
    EXPECT_EQ(must_parse("https://XN--MNCHEN-3YA.Example/").hostname(), "xn--mnchen-3ya.example");
}

TEST(Url, RepairsIllFormedUtf8AsReplacementCharacters)
{
    // Each ill-formed piece becomes EF BF BD. FF can never start a character, and C3 lacks its
    // second byte, so each gives one. ED A0 80 would be a surrogate; A0 may not follow ED, so the
    // three bytes are replaced one by one and give three.
    EXPECT_EQ(must_parse("http://h/\xFF?\xC3#\xED\xA0\x80").href(),
              "http://h/%EF%BF%BD?%EF%BF%BD#%EF%BF%BD%EF%BF%BD%EF%BF%BD");
    // F0 9F 98 is a correct beginning of a four-byte character that is cut off, so it counts as
    // one piece and gives a single replacement.
    EXPECT_EQ(must_parse("sc:\xF0\x9F\x98").href(), "sc:%EF%BF%BD");
    EXPECT_EQ(must_parse("http://h/\xF0\x9F\x98\x80").pathname(), "/%F0%9F%98%80");
    // A host that decodes to U+FFFD is refused, whether raw or percent-encoded.
    EXPECT_FALSE(Url::parse("http://\xFF/"));
    EXPECT_FALSE(Url::parse("http://%FF/"));
}

TEST(Url, PortAccessors)
{
    struct Case {
        const char* input;
        const char* port;
        std::optional<std::uint16_t> number;
        std::optional<std::uint16_t> or_default;
    };
    const Case cases[] = {
        {"http://h/", "", std::nullopt, 80},
        {"http://h:80/", "", std::nullopt, 80},
        {"http://h:8080/", "8080", 8080, 8080},
        {"https://h:443/", "", std::nullopt, 443},
        {"https://h:0/", "0", 0, 0},
        {"wss://h/", "", std::nullopt, 443},
        {"ftp://h/", "", std::nullopt, 21},
        {"file:///x", "", std::nullopt, std::nullopt},
        {"sc://h/", "", std::nullopt, std::nullopt},
        {"sc://h:80/", "80", 80, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto url = must_parse(c.input);
        EXPECT_EQ(url.port(), c.port);
        EXPECT_EQ(url.port_number(), c.number);
        EXPECT_EQ(url.port_or_default(), c.or_default);
    }
}

TEST(Url, SchemeSpecialnessEqualityAndJoin)
{
    EXPECT_EQ(must_parse("HTTPS://Example.COM:443/a/./b").scheme(), "https");
    EXPECT_TRUE(must_parse("ws://h/").is_special());
    EXPECT_FALSE(must_parse("velquora://open/x").is_special());
    // Equality works on the normalised form: scheme and host in lower case, default port removed,
    // dot segments resolved.
    EXPECT_EQ(must_parse("HTTP://EXAMPLE.com:80/a/../b"), must_parse("http://example.com/b"));
    // An empty query is still a query: the "?" stays in the serialisation, so the two URLs differ.
    EXPECT_FALSE(must_parse("http://example.com/b") == must_parse("http://example.com/b?"));

    auto base = must_parse("https://app.example/releases/latest.json");
    // The last segment, latest.json, is dropped first; ".." then removes releases, and v2/x.msi is
    // added at the root.
    EXPECT_EQ(base.join("../v2/x.msi")->href(), "https://app.example/v2/x.msi");
    // Two leading slashes replace the host as well and take only the scheme from the base.
    EXPECT_EQ(base.join("//cdn.example/p")->href(), "https://cdn.example/p");
    EXPECT_FALSE(must_parse("mailto:x@y").join("z"));
}

TEST(Url, PathnameSetter)
{
    struct Case {
        const char* url;
        const char* value;
        const char* href;
    };
    const Case cases[] = {
        {"http://h/a?q#f", "x y/../z?#", "http://h/z%3F%23?q#f"},
        {"http://h/a?q#f", "\\a\\b", "http://h/a/b?q#f"},
        {"sc://h/a?q#f", "\\a\\b", "sc://h/\\a\\b?q#f"},
        {"sc:/a", "//x", "sc:/.//x"},
        {"sc://h/a", "", "sc://h"},
        {"sc:/a", "", "sc:/"},
        {"file:///C:/a", "D|/x", "file:///D:/x"},
        {"http://u:p@h:81/a?q#f", "/b/c", "http://u:p@h:81/b/c?q#f"},
        {"sc:opaque?q", "x", "sc:opaque?q"},  // an opaque path is left alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " <- " + c.value);
        auto url = must_parse(c.url);
        url.set_pathname(c.value);
        EXPECT_EQ(url.href(), c.href);
        expect_consistent(url);
    }
}

TEST(Url, SearchAndHashSetters)
{
    auto url = must_parse("http://u:p@h:81/a?q#f");
    // One leading "?" is taken off. The "#" is encoded so that it cannot begin the fragment, and
    // the apostrophe is encoded because http is a special scheme.
    url.set_search("?a b#c'");
    EXPECT_EQ(url.href(), "http://u:p@h:81/a?a%20b%23c%27#f");
    expect_consistent(url);
    // Only the first "#" is taken off; a later one is legal in a fragment and stays.
    url.set_hash("#x y#`");
    EXPECT_EQ(url.href(), "http://u:p@h:81/a?a%20b%23c%27#x%20y#%60");
    expect_consistent(url);
    // A lone "?" leaves an empty query with its mark in the href, whereas the empty string further
    // down removes query and mark together.
    url.set_search("?");
    EXPECT_EQ(url.href(), "http://u:p@h:81/a?#x%20y#%60");
    EXPECT_EQ(url.search(), "");
    url.set_search("");
    url.set_hash("");
    EXPECT_EQ(url.href(), "http://u:p@h:81/a");
    expect_consistent(url);

    auto opaque = must_parse("sc:x?q");
    // The tab is removed, not encoded, and the apostrophe stays as it is because sc is not
    // special.
    opaque.set_search("a'\tb");
    EXPECT_EQ(opaque.href(), "sc:x?a'b");
    opaque.set_hash("#");
    EXPECT_EQ(opaque.href(), "sc:x?a'b#");
    EXPECT_EQ(opaque.hash(), "");
    expect_consistent(opaque);
}

}  // namespace
