#pragma once
// Monitors and the pointer as Windows reports them, in physical pixels (the
// process is aware of each monitor's DPI). Private to src/platform/win32/.

#include <optional>
#include <vector>

#include <windows.h>

#include "base/error.hpp"
#include "platform/window.hpp"

namespace velquora::platform::win32 {

std::optional<Monitor> monitor_of(HMONITOR monitor);
// The primary monitor first.
std::vector<Monitor> all_monitors();
std::optional<Monitor> primary_monitor();
base::Result<PhysicalPosition> pointer_position();

}  // namespace velquora::platform::win32
