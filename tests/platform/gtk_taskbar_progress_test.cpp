// The window's progress as Linux docks receive it: launcher-entry Update signals on
// a private session bus, recorded by a listener of our own on that bus.

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "gtk_test_support.hpp"
#include "host.hpp"

namespace velquora::platform {
namespace {

using testing::run_until;
using testing::toolkit;

// One received signal. `progress` and `visible` stay empty when the property is missing or has
// another type, so a check can tell that apart from 0 or false.
struct Update {
    std::string path;
    std::string signature;
    std::string uri;
    std::optional<double> progress;
    std::optional<bool> visible;
};

void record_update(GDBusConnection*, const char*, const char* path, const char*, const char*,
                   GVariant* parameters, gpointer data)
{
    Update update;
    update.path = path;
    update.signature = g_variant_get_type_string(parameters);
    // `g_variant_get` needs a value that matches its format string, so the type is checked first.
    // A signal of another shape is still recorded, with its signature, and so shows up in the
    // test.
    if (update.signature == "(sa{sv})") {
        const char* uri = nullptr;
        GVariant* properties = nullptr;
        // `&s` lends a pointer into `parameters`, which is why the URI is copied below; `@a{sv}`
        // hands over a reference, which is released at the end of the block.
        g_variant_get(parameters, "(&s@a{sv})", &uri, &properties);
        update.uri = uri;
        double progress = 0;
        gboolean visible = FALSE;
        if (g_variant_lookup(properties, "progress", "d", &progress)) {
            update.progress = progress;
        }
        if (g_variant_lookup(properties, "progress-visible", "b", &visible)) {
            update.visible = visible != FALSE;
        }
        g_variant_unref(properties);
    }
    // `data` is the vector given at subscription, so it must outlive the subscription.
    static_cast<std::vector<Update>*>(data)->push_back(update);
}

TEST(GtkLauncherProgress, ProgressAndItsClearingReachTheSessionBus)
{
    // GLib binds the process to one session bus on first use: the private bus must
    // be in place before anything in this process reaches for one.
    if (gdk_display_get_default() != nullptr) {
        // An open display means GTK was already started in this process and may have connected to
        // another bus.
        GTEST_SKIP() << "needs a process of its own (as ctest runs it)";
    }
    // `--nofork` keeps the daemon in the process started here, and `--print-address=1` writes the
    // address to its standard output, where the test picks it up.
    test::HostProcess bus({"dbus-daemon", "--session", "--nofork", "--print-address=1"});
    const std::string address = bus.first_line();
    ASSERT_EQ(setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1), 0);

    GError* error = nullptr;
    // A separate connection to the same address, so the signals really pass through the bus. The
    // message bus flag makes GIO send the Hello call, without which the daemon would not serve the
    // connection.
    GDBusConnection* listener = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    ASSERT_NE(listener, nullptr) << (error != nullptr ? error->message : "");
    std::vector<Update> updates;
    // The sender and the object path are left open, so Updates from anywhere on this bus are
    // recorded. The callback runs from the main loop, on this thread, so `updates` needs no lock.
    const guint subscription = g_dbus_connection_signal_subscribe(
        listener, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &record_update, &updates, nullptr);
    // The match rule is in place once a call made after it has been answered.
    GVariant* answer = g_dbus_connection_call_sync(listener, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                                   G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    // The answer itself does not matter, and its value is not checked; the round trip is what
    // counts.
    if (answer != nullptr) {
        g_variant_unref(answer);
    }

    WindowOptions options;
    options.label = "main";
    options.visible = false;
    auto made = toolkit().create_window(options);
    ASSERT_TRUE(made) << made.error().text();
    const std::string entry = "org.example.app.velquora-handler.desktop";
    (*made)->set_taskbar_progress({0.25, entry});
    (*made)->set_taskbar_progress({1.0, entry});
    (*made)->set_taskbar_progress({std::nullopt, entry});
    // Waits for at least three, while the next check demands exactly three, so a surplus signal
    // that came in with them fails the test.
    EXPECT_TRUE(run_until([&] { return updates.size() >= 3; }));

    ASSERT_EQ(updates.size(), 3U);
    // Clearing is expected as an explicit 0.0 with visible false, not as a signal that leaves the
    // properties out.
    const std::optional<double> progress[] = {0.25, 1.0, 0.0};
    const bool visible[] = {true, true, false};
    for (std::size_t i = 0; i < updates.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(updates[i].signature, "(sa{sv})");
        EXPECT_EQ(updates[i].uri, "application://" + entry);
        EXPECT_TRUE(updates[i].path.starts_with("/com/canonical/unity/launcherentry/")) << updates[i].path;
        EXPECT_EQ(updates[i].progress, progress[i]);
        EXPECT_EQ(updates[i].visible, visible[i]);
    }
    (*made)->destroy();
    // Ends the callbacks before `updates`, which they write to, goes out of scope.
    g_dbus_connection_signal_unsubscribe(listener, subscription);
    g_object_unref(listener);
}

}  // namespace
}  // namespace velquora::platform
