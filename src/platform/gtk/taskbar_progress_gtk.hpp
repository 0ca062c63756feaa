#pragma once
// Progress on the program's launcher in Linux docks and task bars. They read it
// from the launcher-entry signal on the session bus: an Update signal whose
// arguments name the program by its desktop entry ("application://<entry>") and
// carry "progress" (0 to 1) and "progress-visible". Private to src/platform/gtk/.

#include <string>

#include <gio/gio.h>

#include "base/error.hpp"
#include "platform/window.hpp"

namespace velquora::platform::gtk {

inline constexpr const char* launcher_entry_interface = "com.canonical.Unity.LauncherEntry";
inline constexpr const char* launcher_entry_signal = "Update";

// The object path the signal is sent from: one per desktop entry, so that a dock
// may tell programs apart by sender path as well as by URI.
std::string launcher_entry_path(const std::string& desktop_entry);

// Sends the update on `connection`; without a fraction the progress is hidden.
base::Result<void> emit_launcher_progress(GDBusConnection* connection, const TaskbarProgress& progress);

// The progress of one window on the session bus. It keeps its own reference to the
// bus connection: GLib drops the shared connection with its last reference, and a
// signal still queued on it would be lost.
class LauncherProgress {
  public:
    LauncherProgress() = default;
    LauncherProgress(const LauncherProgress&) = delete;
    LauncherProgress& operator=(const LauncherProgress&) = delete;
    // Lets what is queued go out before the reference goes.
    ~LauncherProgress();

    // Dropped when there is no session bus (no desktop session) or no desktop
    // entry to name.
    void show(const TaskbarProgress& progress);

  private:
    GDBusConnection* bus_ = nullptr;
};

}  // namespace velquora::platform::gtk
