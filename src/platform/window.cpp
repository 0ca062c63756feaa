/*
 * Two stateless helpers shared by window code: one checks an icon's pixel buffer against its
 * dimensions, the other finds the monitor under a point.
 */
#include "platform/window.hpp"

namespace velquora::platform {

base::Result<void> check_icon(const Icon& icon)
{
    // Widened before multiplying: in 32 bits, 32768 x 32768 x 4 would wrap to 0 and an empty
    // buffer would pass.
    const auto expected = static_cast<std::size_t>(icon.width) * icon.height * 4;
    if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != expected) {
        return base::fail("a {}x{} window icon needs {} bytes of RGBA, not {}", icon.width, icon.height,
                          expected, icon.rgba.size());
    }
    return {};
}

}  // namespace velquora::platform

namespace velquora::platform {

std::optional<Monitor> monitor_at(const std::vector<Monitor>& monitors, PhysicalPosition point)
{
    for (const auto& monitor : monitors) {
        // Right and bottom edges are exclusive: a 1920-wide monitor at x 0 holds 1919 but not
        // 1920.
        const auto right = static_cast<std::int64_t>(monitor.position.x) + monitor.size.width;
        const auto bottom = static_cast<std::int64_t>(monitor.position.y) + monitor.size.height;
        if (point.x >= monitor.position.x && point.y >= monitor.position.y && point.x < right &&
            point.y < bottom) {
            return monitor;
        }
    }
    return std::nullopt;
}

}  // namespace velquora::platform
