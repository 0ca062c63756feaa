#pragma once
// The `image` plugin: images made by pages from RGBA pixels or decoded from PNG and
// ICO bytes or files (platform/image_decode.hpp), kept in the calling web view's
// resource table as ImageResource (bridge/image_resource.hpp) and read back by rid.

#include <cstdint>
#include <memory>
#include <string_view>

#include "bridge/invoke.hpp"

namespace velquora::bridge {

inline constexpr std::string_view image_rgba_size_text = "a {}x{} image needs {} bytes of RGBA, not {}";
inline constexpr std::string_view image_empty_text =
    "an image needs a width and a height of at least 1 pixel";
inline constexpr std::string_view image_not_a_file_text = "{} is not a file";
inline constexpr std::string_view image_file_too_large_text =
    "{} has {} bytes; image files of at most {} are read";
inline constexpr std::string_view image_unreadable_text = "{} could not be read: {}";

// Image files larger than this are not read.
inline constexpr std::uintmax_t max_image_file_size = 64ULL * 1024 * 1024;

std::unique_ptr<CommandPlugin> make_image_plugin();

}  // namespace velquora::bridge
