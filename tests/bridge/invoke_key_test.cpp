/*
 * Checks that new invoke keys are 20 Z85 characters that decode to 16 bytes and do not repeat, and
 * that a received key matches only when its length and every character agree.
 */
#include "bridge/invoke_key.hpp"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "base/z85.hpp"

namespace velquora::bridge {
namespace {

TEST(InvokeKey, IsTwentyZ85CharactersAndFresh)
{
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        auto key = make_invoke_key();
        ASSERT_TRUE(key.has_value()) << key.error().text();
        EXPECT_EQ(key->size(), 20U);
        auto decoded = base::z85_decode(*key);
        ASSERT_TRUE(decoded.has_value()) << *key;
        EXPECT_EQ(decoded->size(), 16U);
        seen.insert(*key);
    }
    // The set drops duplicates, so 64 entries mean 64 different keys.
    EXPECT_EQ(seen.size(), 64U);
}

TEST(InvokeKey, MatchesOnlyTheSameKey)
{
    const std::string key = "HelloWorld0123456789";
    struct Case {
        std::string received;
        bool expected;
    };
    // In the last row the explicit length 20 (10 + 1 + 9) keeps the text after the NUL; without it
    // the string would end after 10 characters.
    const Case cases[] = {
        {key, true},
        {"HelloWorld012345678", false},  // prefix
        {key + "x", false},              // longer
        {"", false},
        {"helloWorld0123456789", false},  // first character
        {"HelloWorld012345678A", false},  // last character
        {std::string("HelloWorld\0"
                     "123456789",
                     20),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.received);
        EXPECT_EQ(invoke_key_matches(key, c.received), c.expected);
    }
    EXPECT_TRUE(invoke_key_matches("", ""));
}

}  // namespace
}  // namespace velquora::bridge
