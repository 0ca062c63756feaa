#pragma once
// PNG and ICO images decoded into RGBA by the system's own codecs: gdk-pixbuf on
// Linux, the Windows Imaging Component on Windows. Only these two formats are
// accepted, recognised by their signatures and handed to that format's decoder
// alone, so bytes from a page never reach the codecs of other formats. Any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/error.hpp"
#include "platform/window.hpp"

namespace velquora::platform {

enum class ImageFormat { png, ico };

// The format by the file's signature; none for anything else.
std::optional<ImageFormat> image_format_of(std::span<const std::uint8_t> bytes);

// Larger images are refused before their pixels are decoded.
inline constexpr std::uint32_t max_image_side = 16384;

inline constexpr std::string_view unsupported_image_text =
    "unsupported image format: only PNG and ICO images can be read";
inline constexpr std::string_view image_too_large_text =
    "the image is {}x{} pixels; at most {} a side are read";
inline constexpr std::string_view undecodable_image_text = "the image could not be decoded: {}";

// The image as straight (not premultiplied) RGBA, rows top to bottom. An icon
// file gives its largest image.
base::Result<Icon> decode_image(std::span<const std::uint8_t> bytes);

namespace detail {
// The backend's decoder for a format already recognised (image_decode_*.cpp).
base::Result<Icon> decode_with_system_codec(std::span<const std::uint8_t> bytes, ImageFormat format);
}  // namespace detail

}  // namespace velquora::platform
