// GTK windows under a real window manager (openbox, via scripts/with-display.sh).

#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace velquora::platform
