#include "platform/gtk/taskbar_progress_gtk.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace velquora::platform::gtk {
namespace {

// Without an address in the environment, GLib would otherwise try to start a bus
// of its own (X11 autolaunch) only to show a progress nobody reads.
bool session_bus_known()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') {
        return true;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    return runtime != nullptr && *runtime != '\0' &&
           std::filesystem::exists(std::filesystem::path(runtime) / "bus", ignored);
}

}  // namespace

std::string launcher_entry_path(const std::string& desktop_entry)
{
    // Object path elements allow [A-Za-z0-9_] only; the hash keeps entries apart.
    return "/com/canonical/unity/launcherentry/" + std::to_string(g_str_hash(desktop_entry.c_str()));
}

base::Result<void> emit_launcher_progress(GDBusConnection* connection, const TaskbarProgress& progress)
{
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "progress",
                          g_variant_new_double(std::clamp(progress.fraction.value_or(0.0), 0.0, 1.0)));
    g_variant_builder_add(&properties, "{sv}", "progress-visible",
                          g_variant_new_boolean(progress.fraction.has_value() ? TRUE : FALSE));
    const std::string uri = "application://" + progress.desktop_entry;
    GError* error = nullptr;
    if (g_dbus_connection_emit_signal(connection, nullptr,
                                      launcher_entry_path(progress.desktop_entry).c_str(),
                                      launcher_entry_interface, launcher_entry_signal,
                                      g_variant_new("(sa{sv})", uri.c_str(), &properties), &error) == FALSE) {
        base::Error failure(error != nullptr ? error->message : "cannot send the launcher entry update");
        g_clear_error(&error);
        return std::unexpected(std::move(failure));
    }
    return {};
}

LauncherProgress::~LauncherProgress()
{
    if (bus_ != nullptr) {
        // The flush holds the connection until the queue is out.
        g_dbus_connection_flush(bus_, nullptr, nullptr, nullptr);
        g_object_unref(bus_);
    }
}

void LauncherProgress::show(const TaskbarProgress& progress)
{
    if (progress.desktop_entry.empty()) {
        return;
    }
    if (bus_ == nullptr && session_bus_known()) {
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    }
    if (bus_ != nullptr) {
        (void)emit_launcher_progress(bus_, progress);
    }
}

}  // namespace velquora::platform::gtk
