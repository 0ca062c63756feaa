/*
 * Checks how the settings record turns into the windows that the toolkit is asked to open. One
 * test plans the windows from the compiled-in record and pins the main window's values. The other
 * takes that window's settings and flips its switches one at a time, so window_options is tried
 * with both values of each.
 */
#include "app/window_plan.hpp"

#include <gtest/gtest.h>

namespace velquora::app {
namespace {

TEST(WindowPlan, MainWindowOpensMaximisedWithItsTitleRestoreSizeAndIcon)
{
    const auto record = settings::Record::materialise();
    ASSERT_TRUE(record) << record.error().text();
    const auto plans = plan_windows(**record, *base::Url::parse("shell://localhost/"));
    ASSERT_TRUE(plans) << plans.error().text();
    // Stops the test before front(), which is undefined on an empty list.
    ASSERT_EQ(plans->size(), 1U);
    const auto& window = plans->front().window;
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.title, "Velquora Desktop App");
    // The size the window goes back to when it leaves the maximised state, so it matters even
    // though the window opens maximised.
    EXPECT_EQ(window.inner_size, (platform::LogicalSize{1024, 900}));
    EXPECT_TRUE(window.maximized);
    EXPECT_TRUE(window.content_protected);
    ASSERT_TRUE(window.icon);
    // Four bytes for each pixel of a 32 by 32 icon, 4096 in all.
    EXPECT_EQ(window.icon->rgba.size(), 32U * 32U * 4U);
}

// Each switch of the window record reaches the toolkit: flipping it in the record
// flips it in the options, whatever the defaults on either side are.
TEST(WindowPlan, EverySwitchOfTheRecordReachesTheToolkit)
{
    const auto record = settings::Record::materialise();
    ASSERT_TRUE(record) << record.error().text();
    const auto* main = (*record)->window("main");
    ASSERT_NE(main, nullptr);

    using S = settings::WindowSettings;
    using O = platform::WindowOptions;
    // Pointers to members let one loop handle all rows: each pairs a settings field with the
    // options field it must end up in. A new switch is covered only once it has a row.
    struct Switch {
        const char* name;
        bool S::*setting;
        bool O::*option;
    };
    const Switch switches[] = {
        {"maximized", &S::maximized, &O::maximized},
        {"fullscreen", &S::fullscreen, &O::fullscreen},
        {"visible", &S::visible, &O::visible},
        {"focus", &S::focus, &O::focus},
        {"focusable", &S::focusable, &O::focusable},
        {"center", &S::center, &O::center},
        {"resizable", &S::resizable, &O::resizable},
        {"maximizable", &S::maximizable, &O::maximizable},
        {"minimizable", &S::minimizable, &O::minimizable},
        {"closable", &S::closable, &O::closable},
        {"decorations", &S::decorations, &O::decorations},
        {"shadow", &S::shadow, &O::shadow},
        {"alwaysOnTop", &S::always_on_top, &O::always_on_top},
        {"alwaysOnBottom", &S::always_on_bottom, &O::always_on_bottom},
        {"visibleOnAllWorkspaces", &S::visible_on_all_workspaces, &O::visible_on_all_workspaces},
        {"skipTaskbar", &S::skip_taskbar, &O::skip_taskbar},
        {"hiddenTitle", &S::hidden_title, &O::hidden_title},
        {"contentProtected", &S::content_protected, &O::content_protected},
        {"dragDropEnabled", &S::drag_drop_enabled, &O::drag_drop_enabled},
    };
    for (const auto& s : switches) {
        SCOPED_TRACE(s.name);
        // A fresh copy for each row, so that one flip does not carry over to the next.
        auto window = *main;
        EXPECT_EQ(window_options(window, **record).*s.option, window.*s.setting);
        window.*s.setting = !(window.*s.setting);
        // An option that ignores its setting, or follows another one, has the same value before
        // and after the flip, so it must fail one of the two comparisons.
        EXPECT_EQ(window_options(window, **record).*s.option, window.*s.setting);
    }
}

}  // namespace
}  // namespace velquora::app
