#include "platform/window.hpp"

namespace velquora::platform {

base::Result<void> check_icon(const Icon& icon)
{
    const auto expected = static_cast<std::size_t>(icon.width) * icon.height * 4;
    if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != expected) {
        return base::fail("a {}x{} window icon needs {} bytes of RGBA, not {}", icon.width, icon.height,
                          expected, icon.rgba.size());
    }
    return {};
}

}  // namespace velquora::platform
