#pragma once
// Monitors and the pointer as GDK reports them. GDK speaks in application pixels
// (physical ones divided by the monitor's integer scale); these answer in physical
// pixels. Private to src/platform/gtk/.

#include <optional>
#include <vector>

#include <gtk/gtk.h>

#include "base/error.hpp"
#include "platform/window.hpp"

namespace velquora::platform::gtk {

Monitor monitor_of(GdkMonitor* monitor);
std::vector<Monitor> all_monitors();
std::optional<Monitor> primary_monitor();
base::Result<PhysicalPosition> pointer_position();

}  // namespace velquora::platform::gtk
