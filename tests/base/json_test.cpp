#include "base/json.hpp"

#include <gtest/gtest.h>

namespace velquora::base {
namespace {

TEST(Json, ParsesOrReportsTheLibraryMessage)
{
    auto ok = parse_json(R"({"a": [1, 2.5, "x", null, true]})");
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(dump_json(*ok), R"({"a":[1,2.5,"x",null,true]})");

    for (const char* bad : {"", "{", "[1,]", "{\"a\" 1}", "nul"}) {
        SCOPED_TRACE(bad);
        auto parsed = parse_json(bad);
        ASSERT_FALSE(parsed.has_value());
        EXPECT_NE(parsed.error().text().find("parse error"), std::string::npos) << parsed.error().text();
    }
}

TEST(Json, DumpReplacesInvalidUtf8InsteadOfThrowing)
{
    const nlohmann::json value = std::string("a\xFF"
                                             "b");
    EXPECT_EQ(dump_json(value), "\"a\xEF\xBF\xBD"
                                "b\"");
}

}  // namespace
}  // namespace velquora::base
