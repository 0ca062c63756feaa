// The URL Standard's own test data (web-platform-tests), read from the shared test data
// folder: every parsing case, every host (IDNA) case and the UTF-8 percent-encoding cases.

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/url.hpp"
#include "url_expect.hpp"

namespace {

using nlohmann::json;
using velquora::base::Url;

// A file that cannot be opened is recorded as a failure and gives an empty array, so the callers
// stop at their check for an empty list. Text that is not valid JSON makes json::parse throw.
json load(const std::string& name)
{
    std::ifstream in(std::string(VELQUORA_TESTDATA_DIR) + "/wpt/" + name);
    if (!in) {
        ADD_FAILURE() << "missing test data " << name;
        return json::array();
    }
    return json::parse(in);
}

// The data files interleave comment strings with case objects.
std::vector<json> cases_of(const std::string& name)
{
    std::vector<json> cases;
    for (auto& item : load(name)) {
        if (item.is_object()) {
            cases.push_back(item);
        }
    }
    return cases;
}

// dump() quotes and escapes the strings, so empty input and control characters can be seen in a
// failure message. The base is looked up only if present, because operator[] on a const object
// must not be given a missing key.
std::string describe(const json& c)
{
    std::string text = "input " + c["input"].dump();
    if (c.contains("base")) {
        text += " base " + c["base"].dump();
    }
    return text;
}

TEST(UrlWpt, ParsesEveryUrlTestDataCase)
{
    auto cases = cases_of("urltestdata.json");
    ASSERT_FALSE(cases.empty());
    velquora::base::test::IdnaGaps gaps;
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c));
        std::optional<Url> base;
        if (!c["base"].is_null()) {
            auto parsed_base = Url::parse(c["base"].get<std::string>());
            if (gaps.missing(parsed_base)) {
                continue;
            }
            // A base must parse even when the case as a whole is marked as a failure, since here
            // the flag is about the input. A refused base therefore ends the test.
            ASSERT_TRUE(parsed_base) << parsed_base.error().text();
            base = *parsed_base;
        }
        auto url = Url::parse(c["input"].get<std::string>(), base ? &*base : nullptr);
        if (gaps.missing(url)) {
            continue;
        }
        // value() gives false when the key is absent, so a case without the flag counts as one
        // that must parse.
        if (c.value("failure", false)) {
            EXPECT_FALSE(url) << "parsed as " << url->href();
            if (!url) {
                EXPECT_TRUE(url.error().text().starts_with("invalid URL: ")) << url.error().text();
            }
            continue;
        }
        ASSERT_TRUE(url) << url.error().text();
        velquora::base::test::expect_components(*url, c);
        // A serialisation parses back to itself.
        auto again = Url::parse(url->href());
        ASSERT_TRUE(again) << again.error().text();
        EXPECT_EQ(again->href(), url->href());
    }
    if (gaps.count() > 0) {
        GTEST_SKIP() << gaps.summary();
    }
}

TEST(UrlWpt, ConvertsEveryToAsciiHost)
{
    auto cases = cases_of("toascii.json");
    ASSERT_FALSE(cases.empty());
    velquora::base::test::IdnaGaps gaps;
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c));
        // The host is put into an https URL because special schemes are the ones whose hosts are
        // converted as domains. The fixed path "/x" shows that the host ended where it should.
        auto url = Url::parse("https://" + c["input"].get<std::string>() + "/x");
        if (gaps.missing(url)) {
            continue;
        }
        // A null output marks a host that must be refused.
        if (c["output"].is_null()) {
            EXPECT_FALSE(url) << "parsed as " << url->href();
            continue;
        }
        ASSERT_TRUE(url) << url.error().text();
        auto output = c["output"].get<std::string>();
        // With no port in the URL, host() and hostname() have to be the same text.
        EXPECT_EQ(url->host(), output);
        EXPECT_EQ(url->hostname(), output);
        EXPECT_EQ(url->pathname(), "/x");
        EXPECT_EQ(url->href(), "https://" + output + "/x");
    }
    if (gaps.count() > 0) {
        GTEST_SKIP() << gaps.summary();
    }
}

// The data gives the query's encoding for several document encodings; this program only
// ever parses UTF-8, so the "utf-8" output is the one checked (the fragment is always UTF-8).
TEST(UrlWpt, PercentEncodesQueryAndFragmentAsUtf8)
{
    auto cases = cases_of("percent-encoding.json");
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c));
        auto input = c["input"].get<std::string>();
        auto expected = c["output"]["utf-8"].get<std::string>();
        // The same text serves as query and as fragment, and one expected string is used for both.
        // The host is plain ASCII, so no case depends on international domains and no gaps are
        // counted.
        auto url = Url::parse("https://doesnotmatter.invalid/?" + input + "#" + input);
        ASSERT_TRUE(url) << url.error().text();
        EXPECT_EQ(url->search(), "?" + expected);
        EXPECT_EQ(url->hash(), "#" + expected);
    }
}

}  // namespace
