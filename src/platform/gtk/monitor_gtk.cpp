/*
 * Translates GDK's view of the display into physical-pixel values. Each position and size that GDK
 * gives is multiplied by the integer scale factor of the monitor it belongs to. The queries start
 * from the default display and handle its absence themselves: the list comes back empty, the
 * primary monitor is unset and the pointer query fails. Nothing is cached, so a call reflects the
 * monitors as GDK knows them at that moment.
 */
#include "platform/gtk/monitor_gtk.hpp"

namespace velquora::platform::gtk {

namespace {

// With a scale of 2, the application-pixel point (1920, 40) becomes (3840, 80).
PhysicalPosition scaled(int x, int y, int scale)
{
    return {x * scale, y * scale};
}

}  // namespace

Monitor monitor_of(GdkMonitor* monitor)
{
    const int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle area{};
    GdkRectangle work{};
    gdk_monitor_get_geometry(monitor, &area);
    gdk_monitor_get_workarea(monitor, &work);
    // X11 names the output in the model (e.g. "HDMI-1"); other back ends may name
    // only the maker, or nothing.
    const char* model = gdk_monitor_get_model(monitor);
    const char* maker = gdk_monitor_get_manufacturer(monitor);
    Monitor out;
    // The model is preferred to the maker; with neither, the name is empty, so a name need not be
    // present or unique.
    out.name = model != nullptr ? model : maker != nullptr ? maker : "";
    out.position = scaled(area.x, area.y, scale);
    out.size = {area.width * scale, area.height * scale};
    out.scale_factor = scale;
    out.work_position = scaled(work.x, work.y, scale);
    out.work_size = {work.width * scale, work.height * scale};
    return out;
}

std::vector<Monitor> all_monitors()
{
    std::vector<Monitor> out;
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) {
        return out;
    }
    // The primary monitor goes first in the list, and the loop below skips it by pointer so that
    // it is not listed twice. Without a primary one, GDK's own order is kept.
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    if (primary != nullptr) {
        out.push_back(monitor_of(primary));
    }
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        if (monitor != nullptr && monitor != primary) {
            out.push_back(monitor_of(monitor));
        }
    }
    return out;
}

std::optional<Monitor> primary_monitor()
{
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) {
        return std::nullopt;
    }
    // X servers without RandR outputs (Xvfb) name no primary one: the first stands in.
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    if (primary == nullptr && gdk_display_get_n_monitors(display) > 0) {
        primary = gdk_display_get_monitor(display, 0);
    }
    if (primary == nullptr) {
        return std::nullopt;
    }
    return monitor_of(primary);
}

base::Result<PhysicalPosition> pointer_position()
{
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) {
        return base::fail("there is no pointer");
    }
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
    // The scale is that of the monitor under the pointer. A point that GDK places on no monitor is
    // passed on unscaled.
    const int scale = monitor != nullptr ? gdk_monitor_get_scale_factor(monitor) : 1;
    return scaled(x, y, scale);
}

}  // namespace velquora::platform::gtk
