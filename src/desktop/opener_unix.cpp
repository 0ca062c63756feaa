// Opening on Linux: GIO's default handlers (the desktop's mimeapps.list choices),
// programs started directly without a shell, and the file manager's
// org.freedesktop.FileManager1.ShowItems on the session bus.

#include <memory>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "desktop/opener.hpp"

namespace velquora::desktop {
namespace {

// How long the file manager may take to answer; a hang detector, not a goal.
constexpr int show_items_timeout_ms = 60'000;

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
struct GFree {
    void operator()(void* memory) const { g_free(memory); }
};

base::Error take_error(GError* error)
{
    base::Error result(error != nullptr ? error->message : "unknown error");
    if (error != nullptr)
        g_error_free(error);
    return result;
}

// A URL as it is; a path (absolute or relative) as its file URI.
std::string uri_of(std::string_view target)
{
    const std::string text(target);
    std::unique_ptr<GFile, GObjectUnref> file(g_file_new_for_commandline_arg(text.c_str()));
    std::unique_ptr<char, GFree> uri(g_file_get_uri(file.get()));
    return uri ? std::string(uri.get()) : text;
}

std::string file_uri(const base::Path& path)
{
    std::unique_ptr<char, GFree> uri(g_filename_to_uri(path.utf8().c_str(), nullptr, nullptr));
    return uri ? std::string(uri.get()) : std::string();
}

// False when no file manager serves the name, so that the folder is opened instead;
// any other failure is let go like a success, and the next folder is handled.
bool show_items(GDBusConnection* bus, const RevealGroup& group)
{
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    for (const auto& item : group.items)
        g_variant_builder_add(&uris, "s", file_uri(item).c_str());
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
        show_items_timeout_ms, nullptr, &error);
    if (reply != nullptr) {
        g_variant_unref(reply);
        return true;
    }
    const bool nobody = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
                        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
    g_error_free(error);
    return !nobody;
}

}  // namespace

base::Result<void> open_with_default(std::string_view target)
{
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri_of(target).c_str(), nullptr, &error))
        return std::unexpected(take_error(error));
    return {};
}

base::Result<void> open_with_program(std::string_view program, std::string_view target)
{
    const std::string name(program);
    const std::string argument(target);
    std::vector<char*> argv{const_cast<char*>(name.c_str()), const_cast<char*>(argument.c_str()), nullptr};
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error))
        return std::unexpected(take_error(error));
    return {};
}

base::Result<void> reveal_in_file_manager(std::span<const RevealGroup> groups)
{
    GError* error = nullptr;
    std::unique_ptr<GDBusConnection, GObjectUnref> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus)
        g_clear_error(&error);
    for (const auto& group : groups) {
        if (!bus || !show_items(bus.get(), group))
            if (auto opened = open_with_default(group.folder.utf8()); !opened)
                return opened;
    }
    return {};
}

}  // namespace velquora::desktop
