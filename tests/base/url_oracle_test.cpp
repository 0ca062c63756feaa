// Differential test against Node's WHATWG URL class: url_oracle/parse.js parses every
// line of url_oracle/corpus.txt with Node at test time, and each component and each
// failure must match ours.

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/url.hpp"
#include "url_expect.hpp"

namespace {

using velquora::base::Url;

struct PipeCloser {
    void operator()(FILE* f) const { pclose(f); }
};

std::string run_node()
{
    std::string dir = std::string(VELQUORA_SOURCE_DIR) + "/tests/base/url_oracle/";
    std::string command = "node '" + dir + "parse.js' '" + dir + "corpus.txt'";
    std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
    if (!pipe) {
        return {};
    }
    std::string out;
    std::array<char, 65536> chunk{};
    std::size_t n = 0;
    while ((n = fread(chunk.data(), 1, chunk.size(), pipe.get())) > 0) {
        out.append(chunk.data(), n);
    }
    return out;
}

TEST(UrlOracle, AgreesWithNodeOnTheCorpus)
{
    auto output = run_node();
    ASSERT_FALSE(output.empty()) << "node produced nothing (is it installed?)";
    auto cases = nlohmann::json::parse(output);
    ASSERT_GT(cases.size(), 100u);

    for (const auto& c : cases) {
        std::string input = c["input"];
        SCOPED_TRACE("input " + c["input"].dump() + " base " + c["base"].dump());
        std::optional<Url> base;
        if (!c["base"].is_null()) {
            auto parsed = Url::parse(c["base"].get<std::string>());
            if (!parsed) {
                EXPECT_TRUE(c.value("failure", false)) << "base refused: " << parsed.error().text();
                continue;
            }
            base = *parsed;
        }
        auto url = Url::parse(input, base ? &*base : nullptr);
        if (c.value("failure", false)) {
            EXPECT_FALSE(url) << "we parsed " << url->href();
            continue;
        }
        ASSERT_TRUE(url) << url.error().text();
        velquora::base::test::expect_components(*url, c);
    }
}

}  // namespace
