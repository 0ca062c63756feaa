/*
 * Turns Windows' monitor handles and the pointer's position into the toolkit's own values. Each
 * handle goes through one conversion, which yields nothing when the monitor cannot be queried, for
 * instance because it was unplugged meanwhile. The list asks for the primary monitor separately,
 * puts it first and then skips its handle among the enumerated ones, so that it appears once. No
 * state is kept between calls.
 */
#include "platform/win32/monitor_win32.hpp"

#include <shellscalingapi.h>

#include "base/wide_text.hpp"

namespace velquora::platform::win32 {

namespace {

constexpr double base_dpi = 96.0;

BOOL CALLBACK collect(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    reinterpret_cast<std::vector<HMONITOR>*>(data)->push_back(monitor);
    return TRUE;
}

}  // namespace

std::optional<Monitor> monitor_of(HMONITOR monitor)
{
    MONITORINFOEXW info{};
    // The size tells GetMonitorInfoW that this is the extended structure, the one with room for
    // the device name.
    info.cbSize = sizeof info;
    if (monitor == nullptr || ::GetMonitorInfoW(monitor, &info) == FALSE) {
        return std::nullopt;
    }
    UINT dpi_x = 0;
    UINT dpi_y = 0;
    if (FAILED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) || dpi_x == 0) {
        dpi_x = static_cast<UINT>(base_dpi);
    }
    const RECT& area = info.rcMonitor;
    const RECT& work = info.rcWork;
    Monitor out;
    out.name = base::to_utf8(info.szDevice);
    // Negative for a monitor left of or above the primary one.
    out.position = {area.left, area.top};
    out.size = {area.right - area.left, area.bottom - area.top};
    // 96 DPI is a factor of 1, so 144 gives 1.5; a DPI that cannot be read counts as 96.
    out.scale_factor = dpi_x / base_dpi;
    out.work_position = {work.left, work.top};
    out.work_size = {work.right - work.left, work.bottom - work.top};
    return out;
}

std::vector<Monitor> all_monitors()
{
    std::vector<HMONITOR> handles;
    ::EnumDisplayMonitors(nullptr, nullptr, &collect, reinterpret_cast<LPARAM>(&handles));
    std::vector<Monitor> out;
    if (auto primary = primary_monitor()) {
        out.push_back(std::move(*primary));
    }
    const HMONITOR primary_handle = ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    for (HMONITOR handle : handles) {
        if (handle == primary_handle) {
            continue;
        }
        if (auto monitor = monitor_of(handle)) {
            out.push_back(std::move(*monitor));
        }
    }
    return out;
}

// The primary monitor is the one whose top-left corner is the desktop's origin.
std::optional<Monitor> primary_monitor()
{
    return monitor_of(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

base::Result<PhysicalPosition> pointer_position()
{
    POINT point{};
    if (::GetCursorPos(&point) == FALSE) {
        return base::fail("cannot read the pointer's position (error {})", ::GetLastError());
    }
    return PhysicalPosition{point.x, point.y};
}

}  // namespace velquora::platform::win32
