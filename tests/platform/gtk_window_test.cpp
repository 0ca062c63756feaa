// GTK windows under a real window manager (openbox, via scripts/with-display.sh).

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

// After GoogleTest: Xlib defines macros (None, Bool) that its templates use as names.
#include <gdk/gdkx.h>

#include "gtk_test_support.hpp"

namespace velquora::platform {
namespace {

using testing::run_until;
using testing::toolkit;

TEST(GtkWindow, OpensMaximisedAndRestoresToItsRequestedSize)
{
    WindowOptions options;
    options.label = "main";
    options.title = "Velquora Desktop App";
    options.inner_size = {1024, 900};
    options.maximized = true;
    options.content_protected = true;  // accepted; no effect on X11
    options.icon = Icon{std::vector<std::uint8_t>(32 * 32 * 4, 0x80), 32, 32};
    auto made = toolkit().create_window(options);
    ASSERT_TRUE(made) << made.error().text();
    auto window = *made;
    std::vector<PhysicalSize> sizes;
    window->on_event([&](const WindowEvent& event) {
        if (const auto* resized = std::get_if<window_event::Resized>(&event)) {
            sizes.push_back(resized->size);
        }
    });

    ASSERT_TRUE(run_until([&] { return window->is_maximized(); }));
    ASSERT_TRUE(run_until([&] { return window->inner_size().width > 1024; }));
    EXPECT_EQ(window->title(), "Velquora Desktop App");

    window->unmaximize();
    ASSERT_TRUE(run_until([&] {
        return !window->is_maximized() && window->inner_size() == LogicalSize{1024, 900};
    }));
    ASSERT_TRUE(run_until([&] { return !sizes.empty() && sizes.back() == PhysicalSize{1024, 900}; }));
}

TEST(GtkWindow, CloseRequestMayBePreventedElseTheWindowIsDestroyed)
{
    WindowOptions options;
    options.label = "closing";
    auto made = toolkit().create_window(options);
    ASSERT_TRUE(made);
    auto window = *made;
    bool prevent = true;
    int requests = 0;
    bool destroyed = false;
    window->on_close_requested([&](CloseRequest& request) {
        ++requests;
        if (prevent) {
            request.prevent();
        }
    });
    window->on_event([&](const WindowEvent& event) {
        destroyed = destroyed || std::holds_alternative<window_event::Destroyed>(event);
    });

    window->close();
    ASSERT_TRUE(run_until([&] { return requests == 1; }));
    EXPECT_TRUE(window->alive());
    EXPECT_FALSE(destroyed);

    prevent = false;
    window->close();
    ASSERT_TRUE(run_until([&] { return destroyed; }));
    EXPECT_EQ(requests, 2);
    EXPECT_FALSE(window->alive());
    window->set_title("after");  // harmless on a destroyed window
}

// What xprop reports for the mapped toplevel titled `title`; empty until it is mapped.
std::string xprop_of(std::string_view title)
{
    unsigned long xid = 0;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next) {
        auto* window = GTK_WINDOW(item->data);
        const char* name = gtk_window_get_title(window);
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
        if (name != nullptr && title == name && gdk != nullptr && gtk_widget_get_mapped(GTK_WIDGET(window)))
            xid = gdk_x11_window_get_xid(gdk);
    }
    g_list_free(toplevels);
    if (xid == 0)
        return {};
    std::string output;
    if (FILE* pipe = popen(fmt::format("xprop -id {} 2>/dev/null", xid).c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

// Every window option reaches the window manager, seen as a desktop would see it.
TEST(GtkWindow, WindowManagerSeesTheActionsStackingAndWorkspaceOptions)
{
    WindowOptions options;
    options.label = "hints";
    options.title = "Window Hints";
    options.maximizable = false;
    options.minimizable = false;
    options.closable = false;
    options.focusable = false;
    options.always_on_bottom = true;
    options.visible_on_all_workspaces = true;
    auto made = toolkit().create_window(options);
    ASSERT_TRUE(made) << made.error().text();

    // Openbox shows a window on all desktops as desktop 0xFFFFFFFF rather than as the
    // sticky state, and leaves the actions to the client's Motif hints.
    std::string props;
    ASSERT_TRUE(run_until([&] {
        props = xprop_of("Window Hints");
        return props.find("_NET_WM_STATE(ATOM) = _NET_WM_STATE_BELOW") != std::string::npos &&
               props.find("_NET_WM_DESKTOP(CARDINAL) = 4294967295") != std::string::npos;
    })) << props;
    // Functions only (flag 0x1): resize (0x2) and move (0x4); no minimise, maximise or close.
    EXPECT_NE(props.find("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x1, 0x6,"), std::string::npos) << props;
    EXPECT_NE(props.find("Client accepts input or input focus: False"), std::string::npos) << props;
    (*made)->destroy();
}

TEST(GtkWindow, RefusesAnIconOfTheWrongSize)
{
    WindowOptions options;
    options.icon = Icon{std::vector<std::uint8_t>(10, 0), 32, 32};
    const auto made = toolkit().create_window(options);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().text(), "a 32x32 window icon needs 4096 bytes of RGBA, not 10");
}

TEST(GtkToolkit, PostedTasksRunInOrderFromAnyThreadAndQuitCarriesTheStatus)
{
    auto& ui = toolkit();  // made here: this thread is the UI thread
    std::vector<int> order;
    std::thread producer([&] {
        for (int i = 0; i < 100; ++i) {
            toolkit().post([&order, i] { order.push_back(i); });
        }
        toolkit().post([] { toolkit().quit(7); });
    });
    producer.join();
    EXPECT_EQ(ui.run(), 7);
    ASSERT_EQ(order.size(), 100U);
    EXPECT_TRUE(std::ranges::is_sorted(order));
    EXPECT_TRUE(toolkit().is_ui_thread());
    bool off_ui = true;
    std::thread([&] { off_ui = toolkit().is_ui_thread(); }).join();
    EXPECT_FALSE(off_ui);
}

// A task that runs a nested main loop, as a modal dialog does, must not hold up the
// tasks queued behind it: the dialog may be waiting for one of them (a page's answer
// posted just before the dialog appeared).
TEST(GtkToolkit, ATaskInANestedLoopLeavesTheTasksBehindItFreeToRun)
{
    auto& ui = toolkit();
    std::vector<std::string> steps;
    GMainLoop* nested = g_main_loop_new(nullptr, FALSE);
    ui.post([&] {
        steps.push_back("nested loop");
        // A hang detector only: the release comes at once when the queue is sound.
        GSource* limit = g_timeout_source_new_seconds(120);
        g_source_set_callback(
            limit,
            [](gpointer loop) { return g_main_loop_quit(static_cast<GMainLoop*>(loop)), G_SOURCE_REMOVE; },
            nested, nullptr);
        g_source_attach(limit, nullptr);
        g_main_loop_run(nested);
        g_source_destroy(limit);
        g_source_unref(limit);
        steps.push_back("returned");
    });
    ui.post([&] {
        steps.push_back("queued behind");
        g_main_loop_quit(nested);
    });
    ui.post([] { toolkit().quit(0); });
    EXPECT_EQ(ui.run(), 0);
    g_main_loop_unref(nested);
    EXPECT_EQ(steps, (std::vector<std::string>{"nested loop", "queued behind", "returned"}));
}

}  // namespace
}  // namespace velquora::platform
