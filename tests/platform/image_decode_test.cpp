// PNG and ICO decoding through the system's codecs: gdk-pixbuf here, the Windows
// Imaging Component when this program runs under Wine. Fixtures in images/:
// rgba_3x2.png (pixels below), two_sizes.ico (a 2x2 and a 4x4 picture, 32 bits
// each; the 4x4 one has red 60x, green 60y, blue 200, alpha 255-x) and
// wide_20000x1.png (a valid PNG wider than the limit).

#include "platform/image_decode.hpp"

#include <string>
#include <vector>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "base/file_io.hpp"

namespace velquora::platform {
namespace {

std::vector<std::uint8_t> fixture(std::string_view name)
{
    auto bytes =
        base::read_file(base::Path(fmt::format("{}/tests/platform/images/{}", VELQUORA_SOURCE_DIR, name)));
    EXPECT_TRUE(bytes.has_value()) << name;
    return bytes ? std::vector<std::uint8_t>(bytes->begin(), bytes->end()) : std::vector<std::uint8_t>();
}

TEST(ImageDecode, PngGivesItsStraightRgbaPixels)
{
    auto image = decode_image(fixture("rgba_3x2.png"));
    ASSERT_TRUE(image.has_value()) << image.error().text();
    EXPECT_EQ(image->width, 3U);
    EXPECT_EQ(image->height, 2U);
    const std::vector<std::uint8_t> expected{255, 0,  0,  255, 0,   255, 0,  128, 0, 0, 0, 0,
                                             10,  20, 30, 40,  200, 100, 50, 255, 1, 2, 3, 4};
    EXPECT_EQ(image->rgba, expected);
}

TEST(ImageDecode, IcoGivesItsLargestPicture)
{
    auto image = decode_image(fixture("two_sizes.ico"));
    ASSERT_TRUE(image.has_value()) << image.error().text();
    ASSERT_EQ(image->width, 4U);
    ASSERT_EQ(image->height, 4U);
    // Row 2, column 1: rows run top to bottom although the file stores them upwards.
    const auto at = (2 * 4 + 1) * 4;
    EXPECT_EQ(std::vector<std::uint8_t>(image->rgba.begin() + at, image->rgba.begin() + at + 4),
              (std::vector<std::uint8_t>{60, 120, 200, 254}));
}

TEST(ImageDecode, RefusesOtherFormatsBrokenDataAndOversizedPictures)
{
    auto png = fixture("rgba_3x2.png");
    const std::string gif = "GIF89a\x01\x00\x01\x00";
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::string error_start;
    };
    const std::vector<Case> cases{
        {"empty", {}, std::string(unsupported_image_text)},
        {"gif", {gif.begin(), gif.end()}, std::string(unsupported_image_text)},
        {"icon directory without entries", {0, 0, 1, 0, 0, 0}, std::string(unsupported_image_text)},
        {"truncated png", {png.begin(), png.begin() + 40}, "the image could not be decoded: "},
        {"wide png", fixture("wide_20000x1.png"),
         "the image is 20000x1 pixels; at most 16384 a side are read"},
    };
    for (const auto& c : cases) {
        auto image = decode_image(c.bytes);
        ASSERT_FALSE(image.has_value()) << c.name;
        EXPECT_TRUE(image.error().text().starts_with(c.error_start))
            << c.name << ": " << image.error().text();
    }
}

}  // namespace
}  // namespace velquora::platform
