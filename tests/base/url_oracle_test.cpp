// Differential test against Node's WHATWG URL class: url_oracle/parse.js parses every
// line of url_oracle/corpus.txt with Node at test time, and each component and each
// failure must match ours.

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/url.hpp"
#include "host.hpp"
#include "url_expect.hpp"

namespace {

using velquora::base::Url;

// Runs parse.js with the corpus path as its argument and keeps only the printed output, so the
// caller has to treat empty text as a failed run.
std::string run_node()
{
    const std::string dir = std::string(VELQUORA_SOURCE_DIR) + "/tests/base/url_oracle/";
    return velquora::test::run_host({"node", velquora::test::host_path(dir + "parse.js"),
                                     velquora::test::host_path(dir + "corpus.txt")})
        .output;
}

TEST(UrlOracle, AgreesWithNodeOnTheCorpus)
{
    if (const auto why = velquora::test::host_unavailable()) {
        GTEST_SKIP() << *why;
    }
    auto output = run_node();
    ASSERT_FALSE(output.empty()) << "node produced nothing (is it installed?)";
    auto cases = nlohmann::json::parse(output);
    // Keeps a cut-down corpus from passing with hardly anything compared.
    ASSERT_GT(cases.size(), 100u);

    velquora::base::test::IdnaGaps gaps;
    for (const auto& c : cases) {
        std::string input = c["input"];
        SCOPED_TRACE("input " + c["input"].dump() + " base " + c["base"].dump());
        std::optional<Url> base;
        if (!c["base"].is_null()) {
            auto parsed = Url::parse(c["base"].get<std::string>());
            if (gaps.missing(parsed)) {
                continue;
            }
            if (!parsed) {
                // The record has one failure flag for the whole case, so a base we refuse is
                // checked against it, and without a base the input cannot be parsed.
                EXPECT_TRUE(c.value("failure", false)) << "base refused: " << parsed.error().text();
                continue;
            }
            base = *parsed;
        }
        // Url::parse takes the base by pointer, with null for none; the optional keeps the object
        // alive during the call.
        auto url = Url::parse(input, base ? &*base : nullptr);
        if (gaps.missing(url)) {
            continue;
        }
        if (c.value("failure", false)) {
            EXPECT_FALSE(url) << "we parsed " << url->href();
            continue;
        }
        ASSERT_TRUE(url) << url.error().text();
        velquora::base::test::expect_components(*url, c);
    }
    // Skipping waits until the loop is over, so the cases that can be checked here still are.
    if (gaps.count() > 0) {
        GTEST_SKIP() << gaps.summary();
    }
}

}  // namespace
