/*
 * Checks the Z85 codec in both directions: each group of four bytes becomes five characters, and
 * decoding reverses this. Known pairs fix the alphabet and byte order, a round trip covers the 256
 * byte values, and bad input must give an exact error text. Both functions return a result that
 * has to be tested before its value is read.
 */
#include "base/z85.hpp"

#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace velquora::base {
namespace {

std::vector<std::byte> bytes(std::initializer_list<std::uint8_t> values)
{
    std::vector<std::byte> out;
    for (auto v : values) {
        out.push_back(static_cast<std::byte>(v));
    }
    return out;
}

TEST(Z85, EncodesAndDecodesKnownValues)
{
    struct Case {
        std::vector<std::byte> data;
        const char* text;
    };
    const Case cases[] = {
        {bytes({0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B}),
         "HelloWorld"},  // the test vector of ZeroMQ RFC 32
        {bytes({}), ""},
        {bytes({0, 0, 0, 0}), "00000"},
        {bytes({0xFF, 0xFF, 0xFF, 0xFF}), "%nSc0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto encoded = z85_encode(c.data);
        // Stops the test here on failure, since the next line dereferences the result.
        ASSERT_TRUE(encoded.has_value());
        EXPECT_EQ(*encoded, c.text);
        auto decoded = z85_decode(c.text);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, c.data);
    }
}

TEST(Z85, RoundTripsEveryByteValue)
{
    std::vector<std::byte> data;
    for (int i = 0; i < 256; ++i) {
        data.push_back(static_cast<std::byte>(i));
    }
    auto encoded = z85_encode(data);
    ASSERT_TRUE(encoded.has_value());
    // 256 bytes make 64 groups of four, and 64 times 5 characters is 320.
    EXPECT_EQ(encoded->size(), 320U);
    EXPECT_EQ(z85_decode(*encoded), data);
}

TEST(Z85, RejectsBadInput)
{
    EXPECT_EQ(z85_encode(bytes({1, 2, 3})).error().text(), "Z85 input length 3 is not a multiple of 4");
    struct Case {
        const char* text;
        const char* message;
    };
    // Each text breaks one rule. "Hello Worl" has ten characters, so it passes the length check
    // and fails on the space at offset 5. "%nSc1" is one above "%nSc0", the text of four 0xFF
    // bytes.
    const Case cases[] = {
        {"Hello", nullptr},
        {"Hell", "Z85 text length 4 is not a multiple of 5"},
        {"Hello Worl", "invalid Z85 character at offset 5"},
        {"Hello\"orld", "invalid Z85 character at offset 5"},
        {"%nSc1", "Z85 group at offset 0 does not fit in four bytes"},  // 2^32
        {"#####", "Z85 group at offset 0 does not fit in four bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto decoded = z85_decode(c.text);
        if (c.message == nullptr) {
            EXPECT_TRUE(decoded.has_value());
        } else {
            ASSERT_FALSE(decoded.has_value());
            EXPECT_EQ(decoded.error().text(), c.message);
        }
    }
}

}  // namespace
}  // namespace velquora::base
