#pragma once
// An image a page made (plugin:image|new, from_bytes, from_path), held in the
// calling web view's resource table. Other commands take its rid where they want a
// picture (a menu item's icon): they read it with
// `resources.get<ImageResource>(rid)`, which fails with the invalid-rid text for
// an id that is not an image. Immutable once made.

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/window.hpp"
#include "shell/resource_table.hpp"

namespace velquora::bridge {

class ImageResource final : public shell::Resource {
  public:
    // `rgba` holds width * height * 4 bytes, straight alpha, rows top to bottom
    // (platform::check_icon tells whether it does).
    explicit ImageResource(platform::Icon image) : image_(std::move(image)) {}

    [[nodiscard]] std::uint32_t width() const noexcept { return image_.width; }
    [[nodiscard]] std::uint32_t height() const noexcept { return image_.height; }
    [[nodiscard]] const std::vector<std::uint8_t>& rgba() const noexcept { return image_.rgba; }
    // The same picture in the toolkit's form (window and menu icons).
    [[nodiscard]] const platform::Icon& icon() const noexcept { return image_; }

  private:
    platform::Icon image_;
};

}  // namespace velquora::bridge
