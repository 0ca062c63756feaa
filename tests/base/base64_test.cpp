/*
 * Checks base64 in both directions: known pairs, a block with all 256 byte values, and malformed
 * texts with the exact error each must give. The decoder is strict about padding, white space and
 * leftover bits. Its errors name a symbol by its byte value and by its offset, counted from 0.
 */
#include "base/base64.hpp"

#include <gtest/gtest.h>

namespace b64 = velquora::base::base64;

namespace {

// The plain texts run from 0 to 6 bytes, so each kind of ending, with no padding, one = or two,
// comes up at least twice.
TEST(Base64, RoundTripsTheRfc4648Vectors)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(b64::encode(plain), encoded);
        const auto decoded = b64::decode_to_string(encoded);
        ASSERT_TRUE(decoded.has_value()) << encoded << ": " << decoded.error().text();
        EXPECT_EQ(*decoded, plain);
    }
}

TEST(Base64, CarriesEveryByteValueAndTheWholeAlphabet)
{
    std::vector<std::uint8_t> all(256);
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Counting down puts the high values first: 255, 254 and 253 encode as //79.
        all[i] = static_cast<std::uint8_t>(255 - i);
    }
    const std::string text = b64::encode(all);
    // + and / tell the standard alphabet from the URL-safe one, which has - and _ in their place.
    EXPECT_NE(text.find('+'), std::string::npos);
    EXPECT_NE(text.find('/'), std::string::npos);
    const auto back = b64::decode(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, all);
}

TEST(Base64, RefusesMalformedTextWithThePreciseMessage)
{
    // A bad symbol is reported before a bad length: the text with the line break has 9 characters,
    // one too many for whole groups, yet the error names symbol 10. The length in an error leaves
    // out the padding, so Zm9vY=== counts as 5, not 8.
    const std::pair<std::string_view, std::string_view> cases[] = {
        // Outside the alphabet: the byte's value and where it stands.
        {"Zm9v YmFy", "Invalid symbol 32, offset 4."},
        {"untrusted comment: x", "Invalid symbol 32, offset 9."},
        {"Zm9v\nYmFy", "Invalid symbol 10, offset 4."},
        {"Zm-v", "Invalid symbol 45, offset 2."},
        {"Zm_v", "Invalid symbol 95, offset 2."},
        {"Zm9v\xc3\xa9", "Invalid symbol 195, offset 4."},
        // Padding in the middle is a symbol out of place.
        {"Zg==Zm8=", "Invalid symbol 61, offset 2."},
        {"Zm=v", "Invalid symbol 61, offset 2."},
        // One symbol after the last whole group cannot carry a byte.
        {"Z", "Invalid input length: 1"},
        {"Zm9vY", "Invalid input length: 5"},
        {"Zm9vY===", "Invalid input length: 5"},
        // Padding missing, short or long.
        {"Zg", "Invalid padding"},
        {"Zg=", "Invalid padding"},
        {"Zg===", "Invalid padding"},
        {"Zm8", "Invalid padding"},
        {"Zm8==", "Invalid padding"},
        {"Zm9v=", "Invalid padding"},
        {"====", "Invalid padding"},
        // Bits beyond the last byte must be zero.
        {"Zh==", "Invalid last symbol 104, offset 1."},
        {"Zm9=", "Invalid last symbol 57, offset 2."},
        {"Zm9vYmF=", "Invalid last symbol 70, offset 6."},
    };
    // As an example of leftover bits, the h in Zh== stands for 33, binary 100001. Only its top two
    // bits belong to the byte, and the remaining 0001 is not zero. With g, binary 100000, the same
    // text is valid.
    for (const auto& [text, message] : cases) {
        const auto decoded = b64::decode(text);
        ASSERT_FALSE(decoded.has_value()) << text;
        EXPECT_EQ(decoded.error().text(), message) << text;
    }
}

}  // namespace
