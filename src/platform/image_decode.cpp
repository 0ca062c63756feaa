/*
 * Matches the leading bytes against the PNG and ICO signatures, passes the bytes with the format
 * found to the system decoder, and returns the image only after check_icon accepts it; the first
 * step to fail supplies the error.
 */
#include "platform/image_decode.hpp"

#include <algorithm>
#include <array>

namespace velquora::platform {

std::optional<ImageFormat> image_format_of(std::span<const std::uint8_t> bytes)
{
    constexpr std::array<std::uint8_t, 8> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // An icon directory: reserved 0, type 1, then at least one entry.
    constexpr std::array<std::uint8_t, 4> ico{0, 0, 1, 0};
    if (bytes.size() >= png.size() && std::ranges::equal(bytes.first(png.size()), png))
        return ImageFormat::png;
    // The size test runs first, keeping every index in range. Bytes 4 and 5 hold the entry count,
    // so 0 0 1 0 0 0 is refused.
    if (bytes.size() >= 6 && std::ranges::equal(bytes.first(ico.size()), ico) && (bytes[4] | bytes[5]) != 0)
        return ImageFormat::ico;
    return std::nullopt;
}

base::Result<Icon> decode_image(std::span<const std::uint8_t> bytes)
{
    const auto format = image_format_of(bytes);
    if (!format)
        return base::fail(std::string(unsupported_image_text));
    auto image = detail::decode_with_system_codec(bytes, *format);
    if (!image)
        return image;
    if (auto checked = check_icon(*image); !checked)
        return std::unexpected(checked.error());
    return image;
}

}  // namespace velquora::platform
