// The Win32 toolkit and its windows under Wine, on an X display of their own
// (scripts/wine-run.sh --display) with a window manager.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include <commctrl.h>
#include <fmt/core.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "base/wide_text.hpp"
#include "platform/toolkit.hpp"
#include "platform/win32/window_win32.hpp"

namespace velquora::platform {
namespace {

// One toolkit per process, made by the first test that needs it: that thread is
// the UI thread.
Toolkit& toolkit()
{
    // The static local is initialised once, on the first call, even when several threads race to
    // it, and later calls return the same object. The calling thread matters: the tests later
    // check that they run on the UI thread.
    static std::unique_ptr<Toolkit> instance = [] {
        auto made = create_toolkit();
        if (!made) {
            // The function must return a reference, so there is nothing to fall back on when
            // creation fails. The error text is recorded first, then the whole process ends
            // instead of going on to the other tests.
            ADD_FAILURE() << made.error().text();
            std::abort();
        }
        return std::move(*made);
    }();
    return *instance;
}

// Runs the loop until `done()` holds (checked every 20 ms) or the limit passes.
bool run_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::minutes(3))
{
    // A steady clock keeps the limit immune to changes of the system time. The deadline is looked
    // at between runs of the loop, so a condition that already holds returns true without running
    // the loop at all.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // run() blocks, so a helper thread ends it after 20 ms. The condition is then evaluated
        // back on the calling thread with no loop running, which is why the tests' predicates can
        // read their locals without locks.
        std::thread tick([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            toolkit().quit(0);
        });
        // The status is ignored, since the quit serves only as a timer here. Joining the helper
        // before the next round keeps one ticker alive at a time and leaves none behind to end a
        // loop run by a later test.
        toolkit().run();
        tick.join();
    }
    return true;
}

HWND handle_of(Window& window)
{
    // The cast is to a reference, so a window of another kind throws std::bad_cast instead of
    // yielding a null handle.
    return dynamic_cast<win32::Win32Window&>(window).handle();
}

PhysicalSize client_size(HWND window)
{
    // A client rectangle has its left and top at zero, so right and bottom are the width and
    // height themselves, in physical pixels.
    RECT client{};
    ::GetClientRect(window, &client);
    return {client.right, client.bottom};
}

std::int32_t physical(double logical, double scale)
{
    // Halves round away from zero: 310 logical pixels at a scale of 1.25 are 387.5 and become 388.
    // The expectations below compare exact pixels, so this has to round as the window does.
    return static_cast<std::int32_t>(std::lround(logical * scale));
}

TEST(Win32Toolkit, PostedTasksRunInOrderFromAnyThreadAndQuitCarriesTheStatus)
{
    auto& ui = toolkit();
    // Each producer has its own list because the order is only defined within one posting thread,
    // not between the two. The lists need no lock: the producers merely post, and the pushes
    // happen in tasks run by the loop on this thread.
    std::vector<int> first;
    std::vector<int> second;
    std::thread producer_a([&] {
        for (int i = 0; i < 500; ++i) {
            toolkit().post([&first, i] { first.push_back(i); });
        }
    });
    std::thread producer_b([&] {
        for (int i = 0; i < 500; ++i) {
            toolkit().post([&second, i] { second.push_back(i); });
        }
    });
    // Both producers are finished before the quitting task is posted, so all 1000 tasks stand
    // ahead of it in the queue and must have run when the loop ends.
    producer_a.join();
    producer_b.join();
    // Quit from another thread while the loop runs, once the tasks above have run.
    std::thread quitter;
    // The task starts the thread and returns to the loop. The loop cannot return in the middle of
    // this task, so the thread object is assigned by the time it is joined, even if its quit comes
    // at once.
    ui.post([&] { quitter = std::thread([] { toolkit().quit(7); }); });
    EXPECT_EQ(ui.run(), 7);
    quitter.join();
    ASSERT_EQ(first.size(), 500U);
    ASSERT_EQ(second.size(), 500U);
    EXPECT_TRUE(std::ranges::is_sorted(first));
    EXPECT_TRUE(std::ranges::is_sorted(second));

    EXPECT_TRUE(toolkit().is_ui_thread());
    // The start value is the opposite of the expected answer, so only a real answer from the other
    // thread can make the check pass.
    bool off_ui = true;
    std::thread([&] { off_ui = toolkit().is_ui_thread(); }).join();
    EXPECT_FALSE(off_ui);
}

TEST(Win32Toolkit, AQuitBeforeRunEndsThatRunOnlyAndTheCurrentTaskFinishesFirst)
{
    auto& ui = toolkit();
    // A quit with no loop running is remembered: the next run() returns at once with status 3
    // instead of waiting for messages.
    ui.quit(3);
    EXPECT_EQ(ui.run(), 3);

    // The quit above must not end this run early (its own task is still queued).
    std::vector<std::string> steps;
    // quit(5) does not unwind the task that calls it, so "after quit" is still recorded. The
    // second task was queued before that quit was asked for, so it runs too before run() returns
    // 5. A leftover of the earlier quit would show as a wrong status or missing steps.
    ui.post([&] {
        steps.push_back("first");
        toolkit().quit(5);
        steps.push_back("after quit");
    });
    ui.post([&] { steps.push_back("queued before the quit ran"); });
    EXPECT_EQ(ui.run(), 5);
    EXPECT_EQ(steps, (std::vector<std::string>{"first", "after quit", "queued before the quit ran"}));
}

// A task that runs a modal loop, as a dialog does, must not hold up the tasks queued
// behind it: the dialog may be waiting for one of them.
TEST(Win32Toolkit, ATaskInAModalLoopLeavesTheTasksBehindItFreeToRun)
{
    auto& ui = toolkit();
    std::vector<std::string> steps;
    bool released = false;
    // This task stays on the stack while it pumps messages itself, so the toolkit's own loop
    // cannot advance. The second task can set the flag only if dispatching messages in here also
    // runs queued tasks.
    ui.post([&] {
        steps.push_back("modal loop");
        // A hang detector only: the release comes at once when the queue is sound.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        MSG message{};
        while (!released && std::chrono::steady_clock::now() < deadline) {
            // A null window takes the messages of every window of this thread as well as those
            // posted to the thread itself. When there are none, the wait sleeps until input
            // arrives or 100 ms pass, so the deadline is looked at regularly.
            if (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                ::TranslateMessage(&message);
                ::DispatchMessageW(&message);
            } else {
                ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
            }
        }
        steps.push_back("returned");
    });
    ui.post([&] {
        steps.push_back("queued behind");
        released = true;
    });
    ui.post([] { toolkit().quit(0); });
    EXPECT_EQ(ui.run(), 0);
    // "queued behind" standing between the other two proves the nesting. Had the second task
    // waited for the first to return, it would come last, after the two-minute deadline.
    EXPECT_EQ(steps, (std::vector<std::string>{"modal loop", "queued behind", "returned"}));
}

TEST(Win32Window, OpensMaximisedAndRestoresToItsSizeInLogicalPixels)
{
    WindowOptions options;
    options.label = "main";
    options.title = "Velquora Desktop App — ünïcode";
    options.inner_size = {1024, 900};
    options.maximized = true;
    options.content_protected = true;  // Wine refuses the display affinity: still made
    // Four bytes for each pixel make 32 * 32 * 4 = 4096 bytes, the exact length that create_window
    // asks for with a 32x32 icon.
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
    const HWND native = handle_of(*window);
    const double scale = window->scale_factor();
    // Windows counts 96 DPI as a scale of 1, so 144 DPI gives 1.5. The quotient is compared
    // exactly, so the window has to derive its scale the same way.
    EXPECT_EQ(scale, ::GetDpiForWindow(native) / 96.0);

    // The maximised state may settle only while the loop handles messages, so it is waited for,
    // not expected right after creation.
    ASSERT_TRUE(run_until([&] { return window->is_maximized(); }));
    EXPECT_TRUE(window->is_visible());
    EXPECT_GT(window->inner_size().width, 1024);
    EXPECT_EQ(window->title(), "Velquora Desktop App — ünïcode");
    wchar_t native_title[64] = {};
    ::GetWindowTextW(native, native_title, 64);
    EXPECT_STREQ(native_title, L"Velquora Desktop App — ünïcode");
    // WM_GETICON answers with the icon handle set for the window, or zero when none was set, so a
    // nonzero answer shows that the pixels above became a native icon.
    EXPECT_NE(::SendMessageW(native, WM_GETICON, ICON_BIG, 0), 0);

    window->unmaximize();
    ASSERT_TRUE(run_until([&] { return !window->is_maximized(); }));
    // The client area is the logical size scaled by the window's DPI.
    const PhysicalSize restored{physical(1024, scale), physical(900, scale)};
    // The state and the size are waited for separately, because the window can stop being
    // maximised before its client area has reached the restored size.
    ASSERT_TRUE(run_until([&] { return client_size(native) == restored; }))
        << client_size(native).width << "x" << client_size(native).height;
    EXPECT_EQ(window->inner_size(), (LogicalSize{1024, 900}));
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back(), restored);

    window->set_title("Renamed");
    EXPECT_EQ(window->title(), "Renamed");
    // Unlike the restore above, this takes effect before the call returns: both the native size
    // and the Resized event are checked without running the loop in between.
    window->set_inner_size({640, 480});
    EXPECT_EQ(client_size(native), (PhysicalSize{physical(640, scale), physical(480, scale)}));
    EXPECT_EQ(sizes.back(), (PhysicalSize{physical(640, scale), physical(480, scale)}));
    // The event handler holds a reference to a local list, so the window is destroyed while that
    // list still exists.
    window->destroy();
}

TEST(Win32Window, CloseRequestMayBePreventedElseTheWindowIsDestroyedLast)
{
    WindowOptions options;
    options.label = "closing";
    options.title = "Closing";
    auto made = toolkit().create_window(options);
    ASSERT_TRUE(made);
    auto window = *made;
    bool prevent = true;
    int requests = 0;
    std::vector<std::string> events;
    window->on_close_requested([&](CloseRequest& request) {
        ++requests;
        if (prevent) {
            request.prevent();
        }
    });
    window->on_event([&](const WindowEvent& event) {
        events.push_back(std::holds_alternative<window_event::Destroyed>(event) ? "destroyed" : "other");
    });

    // As the close button does: the request comes from the loop, not from close().
    window->close();
    // close() only queues the request. The handler has not run yet at this point and is first
    // called when run_until turns the loop.
    EXPECT_EQ(requests, 0);
    ASSERT_TRUE(run_until([&] { return requests == 1; }));
    // A prevented request leaves both halves in place: the toolkit's object still counts as alive
    // and the native window still exists.
    EXPECT_TRUE(window->alive());
    EXPECT_TRUE(::IsWindow(handle_of(*window)));

    // The handler reads this flag anew at each request. The first one was refused; the second now
    // passes without prevent(), which raises the count from 1 to 2 and lets the window go.
    prevent = false;
    ::PostMessageW(handle_of(*window), WM_SYSCOMMAND, SC_CLOSE, 0);  // the title bar's button
    ASSERT_TRUE(run_until([&] { return !window->alive(); }));
    EXPECT_EQ(requests, 2);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "destroyed");
    // One "destroyed" in the whole list, and in the last place, means that nothing is reported
    // after it and that it is not reported twice.
    EXPECT_EQ(std::ranges::count(events, "destroyed"), 1);
    // Harmless on a destroyed window.
    window->set_title("after");
    window->close();
    window->destroy();
    // The title reads back as empty instead of "after": a destroyed window takes no new title and
    // no longer holds its old one.
    EXPECT_EQ(window->title(), "");
}

std::string describe(const WindowEvent& event)
{
    // The visitor is instantiated once for each alternative, and if constexpr discards the other
    // branches, which would not compile because size and position exist on some alternatives only.
    // The declared return type lets literals and formatted strings share one lambda.
    return std::visit(
        [](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, window_event::Resized>) {
                return fmt::format("resized {}x{}", value.size.width, value.size.height);
            } else if constexpr (std::is_same_v<T, window_event::Moved>) {
                return fmt::format("moved {},{}", value.position.x, value.position.y);
            } else if constexpr (std::is_same_v<T, window_event::Focused>) {
                return "focused";
            } else if constexpr (std::is_same_v<T, window_event::Blurred>) {
                return "blurred";
            } else if constexpr (std::is_same_v<T, window_event::Destroyed>) {
                return "destroyed";
            } else {
                return "other";
            }
        },
        event);
}

TEST(Win32Window, ReportsResizeMoveFocusAndDestructionInOrder)
{
    WindowOptions options;
    options.label = "events";
    options.title = "Events";
    options.inner_size = {400, 300};
    options.position = LogicalPosition{50, 60};
    auto made = toolkit().create_window(options);
    ASSERT_TRUE(made) << made.error().text();
    auto window = *made;
    std::vector<std::string> events;
    window->on_event([&](const WindowEvent& event) { events.push_back(describe(event)); });
    const HWND native = handle_of(*window);
    const double scale = window->scale_factor();
    RECT outer{};
    ::GetWindowRect(native, &outer);
    // The requested position is that of the outer frame, while the requested size is that of the
    // client area. Both are given in logical pixels and scaled here.
    EXPECT_EQ(outer.left, physical(50, scale));
    EXPECT_EQ(outer.top, physical(60, scale));
    EXPECT_EQ(client_size(native), (PhysicalSize{physical(400, scale), physical(300, scale)}));
    // The window must hold the focus before it can lose it; without this wait the "blurred" event
    // expected below might never come.
    ASSERT_TRUE(run_until([&] { return ::GetForegroundWindow() == native; }));

    // The resize is given in logical pixels, but the move that follows goes straight to the system
    // in physical ones. That is why "moved 200,150" is expected unscaled below, while the resize
    // is scaled.
    window->set_inner_size({420, 310});
    ::SetWindowPos(native, nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER);

    // Another window taking the focus blurs this one.
    WindowOptions other_options;
    other_options.label = "other";
    other_options.title = "Other";
    auto other = toolkit().create_window(other_options);
    ASSERT_TRUE(other);
    ASSERT_TRUE(run_until([&] { return std::ranges::count(events, "blurred") > 0; }));
    window->focus();
    // The last event is tested, not just any, because an earlier gain of focus may already be in
    // the list.
    ASSERT_TRUE(run_until([&] { return !events.empty() && events.back() == "focused"; }));
    window->destroy();

    const std::string resized = fmt::format("resized {}x{}", physical(420, scale), physical(310, scale));
    // An event that never came gets an index equal to the length of the list. The comparisons
    // below form a chain that ends under that length, so they prove both that each event is
    // present and that the first occurrences are in order.
    const auto at = [&](const std::string& name) { return std::ranges::find(events, name) - events.begin(); };
    ASSERT_LT(at(resized), std::ssize(events)) << fmt::format("{}", fmt::join(events, " | "));
    EXPECT_LT(at(resized), at("moved 200,150"));
    EXPECT_LT(at("moved 200,150"), at("blurred"));
    EXPECT_LT(at("blurred"), std::ssize(events));
    EXPECT_EQ(events.back(), "destroyed");
    (*other)->destroy();
}

// Wine has one DPI for every monitor, so the move to another monitor is the
// system's message itself: the window takes the suggested rectangle and reports
// the new scale with the new inner size.
TEST(Win32Window, AMoveToAMonitorOfAnotherDpiReportsTheNewScale)
{
    WindowOptions options;
    options.label = "dpi";
    options.title = "DPI";
    auto made = toolkit().create_window(options);
    ASSERT_TRUE(made);
    std::vector<WindowEvent> events;
    (*made)->on_event([&](const WindowEvent& event) { events.push_back(event); });
    const HWND native = handle_of(**made);
    // The rectangle is an outer one, 1000 by 700 pixels with its corner at 100,120. The message is
    // sent, not posted, so the window has handled it before the next statement and no loop is
    // needed.
    RECT suggested{100, 120, 100 + 1000, 120 + 700};
    ::SendMessageW(native, WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));

    RECT outer{};
    ::GetWindowRect(native, &outer);
    EXPECT_EQ(outer.left, 100);
    EXPECT_EQ(outer.right - outer.left, 1000);
    const auto scaled = std::ranges::find_if(events, [](const WindowEvent& event) {
        return std::holds_alternative<window_event::ScaleChanged>(event);
    });
    ASSERT_NE(scaled, events.end());
    const auto& change = std::get<window_event::ScaleChanged>(*scaled);
    // 192 DPI over 96 is exactly 2, so the floating-point comparison is exact. The reported size
    // is the client area after the new rectangle was applied, hence smaller than the 1000 by 700
    // of the frame.
    EXPECT_EQ(change.scale_factor, 2.0);
    EXPECT_EQ(change.size, client_size(native));
    (*made)->destroy();
}

TEST(Win32Window, OptionsBecomeTheNativeWindowsStylesAndLimits)
{
    WindowOptions options;
    options.label = "styled";
    options.title = "Styled";
    options.resizable = false;
    options.maximizable = false;
    options.minimizable = false;
    options.closable = false;
    options.always_on_top = true;
    options.skip_taskbar = true;
    options.min_inner_size = LogicalSize{300, 200};
    options.max_inner_size = LogicalSize{900, 700};
    auto made = toolkit().create_window(options);
    ASSERT_TRUE(made) << made.error().text();
    const HWND native = handle_of(**made);
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(native, GWL_STYLE));
    const auto ex_style = static_cast<DWORD>(::GetWindowLongPtrW(native, GWL_EXSTYLE));
    EXPECT_EQ(style & WS_THICKFRAME, 0U);
    EXPECT_EQ(style & WS_MAXIMIZEBOX, 0U);
    EXPECT_EQ(style & WS_MINIMIZEBOX, 0U);
    EXPECT_NE(style & WS_CAPTION, 0U);
    EXPECT_NE(ex_style & WS_EX_TOPMOST, 0U);
    // No taskbar button: the window has a hidden owner.
    const HWND owner = ::GetWindow(native, GW_OWNER);
    ASSERT_NE(owner, nullptr);
    EXPECT_FALSE(::IsWindowVisible(owner));
    // No close button, and the system menu's Close does nothing; close() still asks.
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_STATE;
    // FALSE looks the item up by its command, SC_CLOSE, and not by its position, so the layout of
    // the system menu does not matter.
    ASSERT_TRUE(::GetMenuItemInfoW(::GetSystemMenu(native, FALSE), SC_CLOSE, FALSE, &item));
    EXPECT_NE(item.fState & MFS_DISABLED, 0U);
    ::SendMessageW(native, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE((*made)->alive());

    // The limits are the logical inner sizes, as outer sizes at the window's DPI.
    MINMAXINFO limits{};
    ::SendMessageW(native, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    const UINT dpi = ::GetDpiForWindow(native);
    // The system grows a client rectangle by the frame, which moves left and top below zero, so
    // the outer width is right minus left and not right alone. The style bits are those read from
    // the window itself, so the frame measured is the one it really has.
    RECT min_rect{0, 0, physical(300, dpi / 96.0), physical(200, dpi / 96.0)};
    ::AdjustWindowRectExForDpi(&min_rect, style, FALSE, ex_style, dpi);
    RECT max_rect{0, 0, physical(900, dpi / 96.0), physical(700, dpi / 96.0)};
    ::AdjustWindowRectExForDpi(&max_rect, style, FALSE, ex_style, dpi);
    EXPECT_EQ(limits.ptMinTrackSize.x, min_rect.right - min_rect.left);
    EXPECT_EQ(limits.ptMinTrackSize.y, min_rect.bottom - min_rect.top);
    EXPECT_EQ(limits.ptMaxTrackSize.x, max_rect.right - max_rect.left);
    EXPECT_EQ(limits.ptMaxTrackSize.y, max_rect.bottom - max_rect.top);

    (*made)->close();
    // With no close handler set, nothing prevents the request and the window is destroyed once the
    // loop runs.
    ASSERT_TRUE(run_until([&] { return !(*made)->alive(); }));
    // Destroying a window takes the windows it owns with it, but not its owner, so the hidden
    // owner has to be destroyed separately or it would outlive the window.
    EXPECT_FALSE(::IsWindow(owner));
}

// The queries pages make, against what the system says of the same window.
TEST(Win32Window, GeometryFlagsAndMonitorsInPhysicalPixels)
{
    WindowOptions options;
    options.label = "queries";
    options.title = "Queries";
    options.inner_size = {500, 400};
    options.position = LogicalPosition{60, 70};
    auto made = toolkit().create_window(options);
    ASSERT_TRUE(made) << made.error().text();
    auto& window = **made;
    const HWND native = handle_of(window);
    ASSERT_TRUE(run_until([&] { return window.is_visible(); }));

    RECT outer{};
    ::GetWindowRect(native, &outer);
    // The client area's own origin, turned into screen coordinates, is the corner inside the frame
    // and the title bar. It is what the inner position means, as against the outer corner read
    // above.
    POINT client_origin{0, 0};
    ::ClientToScreen(native, &client_origin);
    EXPECT_EQ(window.outer_position(), (PhysicalPosition{outer.left, outer.top}));
    EXPECT_EQ(window.outer_size(), (PhysicalSize{outer.right - outer.left, outer.bottom - outer.top}));
    EXPECT_EQ(window.inner_position(), (PhysicalPosition{client_origin.x, client_origin.y}));
    EXPECT_EQ(window.physical_inner_size(), client_size(native));
    EXPECT_EQ(window.physical_inner_size(),
              (PhysicalSize{physical(500, window.scale_factor()), physical(400, window.scale_factor())}));

    // This position is physical, unlike the one in the options, so it is compared without scaling.
    // It has taken effect when the call returns.
    window.set_outer_position({150, 160});
    ::GetWindowRect(native, &outer);
    EXPECT_EQ(outer.left, 150);
    EXPECT_EQ(outer.top, 160);

    // Abilities become styles and read back; states follow the system's.
    struct Case {
        WindowFlag flag;
        std::function<bool()> native_state;
    };
    // The comparison asks for all the bits because WS_CAPTION is made of two, WS_BORDER and
    // WS_DLGFRAME. Testing for nonzero would accept a window that has only one of them.
    const auto style = [native](DWORD bits) {
        return [native, bits] { return (::GetWindowLongPtrW(native, GWL_STYLE) & bits) == bits; };
    };
    const std::vector<Case> cases{
        {WindowFlag::resizable, style(WS_THICKFRAME)},
        {WindowFlag::maximizable, style(WS_MAXIMIZEBOX)},
        {WindowFlag::minimizable, style(WS_MINIMIZEBOX)},
        {WindowFlag::decorated, style(WS_CAPTION)},
        {WindowFlag::enabled, [native] { return ::IsWindowEnabled(native) != FALSE; }},
        {WindowFlag::always_on_top,
         [native] { return (::GetWindowLongPtrW(native, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }},
        {WindowFlag::visible, [native] { return ::IsWindowVisible(native) != FALSE; }},
        {WindowFlag::closable,
         [native] {
             MENUITEMINFOW item{};
             item.cbSize = sizeof item;
             item.fMask = MIIM_STATE;
             ::GetMenuItemInfoW(::GetSystemMenu(native, FALSE), SC_CLOSE, FALSE, &item);
             return (item.fState & MFS_DISABLED) == 0;
         }},
    };
    const auto before = window.physical_inner_size();
    // Each flag goes off and then on, with both the toolkit's answer and the system's checked
    // after every step. Ending on "on" matters: the full frame is back when the client size is
    // compared after the loop.
    for (const auto& [flag, native_state] : cases) {
        for (const bool on : {false, true}) {
            window.set_flag(flag, on);
            EXPECT_EQ(window.flag(flag), on) << static_cast<int>(flag);
            EXPECT_EQ(native_state(), on) << static_cast<int>(flag);
        }
    }
    // A frame restyled back keeps the client area's size.
    EXPECT_EQ(window.physical_inner_size(), before);

    window.set_flag(WindowFlag::minimized, true);
    // Minimising and restoring are waited for, while the flags in the loop above are expected to
    // hold as soon as they are set.
    ASSERT_TRUE(run_until([&] { return ::IsIconic(native) != FALSE; }));
    EXPECT_TRUE(window.flag(WindowFlag::minimized));
    window.set_flag(WindowFlag::minimized, false);
    ASSERT_TRUE(run_until([&] { return ::IsIconic(native) == FALSE; }));
    EXPECT_FALSE(window.flag(WindowFlag::minimized));

    const auto windowed = window.physical_inner_size();
    window.set_flag(WindowFlag::fullscreen, true);
    EXPECT_TRUE(window.flag(WindowFlag::fullscreen));
    const auto monitor = window.current_monitor();
    ASSERT_TRUE(monitor);
    ::GetWindowRect(native, &outer);
    // In full screen the outer rectangle covers the whole monitor, not merely its work area.
    EXPECT_EQ((PhysicalSize{outer.right - outer.left, outer.bottom - outer.top}), monitor->size);
    window.set_flag(WindowFlag::fullscreen, false);
    EXPECT_FALSE(window.flag(WindowFlag::fullscreen));
    // The flag clears at once, but the old client size may need some turns of the loop to return,
    // so it is compared with the one saved before going full screen.
    ASSERT_TRUE(run_until([&] { return window.physical_inner_size() == windowed; }));

    // The window's monitor is one of all the monitors, and the primary one is first.
    const auto all = toolkit().monitors();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(toolkit().primary_monitor(), all.front());
    // The primary monitor has its corner at the origin of the virtual screen; other monitors are
    // placed relative to it and may have negative coordinates.
    EXPECT_EQ(all.front().position, (PhysicalPosition{0, 0}));
    EXPECT_NE(std::ranges::find(all, *monitor), all.end());
    EXPECT_FALSE(monitor->name.empty());
    // These metrics describe the primary monitor only, so the check also relies on the window
    // being on that one.
    EXPECT_EQ(monitor->size,
              (PhysicalSize{::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)}));
    EXPECT_LE(monitor->work_size.height, monitor->size.height);
    EXPECT_EQ(monitor->scale_factor, window.scale_factor());

    // This moves the real pointer of the display, so the toolkit's answer is compared with a
    // position known to the pixel.
    ASSERT_TRUE(::SetCursorPos(33, 44));
    const auto cursor = toolkit().cursor_position();
    ASSERT_TRUE(cursor) << cursor.error().text();
    EXPECT_EQ(*cursor, (PhysicalPosition{33, 44}));

    // No button is down: no drag starts.
    EXPECT_EQ(window.start_dragging().error().text(), "no pointer button is down");

    window.set_theme(Theme::dark);
    EXPECT_EQ(window.theme(), Theme::dark);
    window.destroy();
}

TEST(Win32Window, HiddenWindowsStayHiddenUntilShownAndThenMaximise)
{
    WindowOptions options;
    options.label = "hidden";
    options.title = "Hidden";
    options.visible = false;
    options.maximized = true;
    auto made = toolkit().create_window(options);
    ASSERT_TRUE(made);
    auto window = *made;
    EXPECT_FALSE(window->is_visible());
    // The request to maximise is held back while the window is hidden, since maximising it
    // natively would also show it. It takes effect after show(), which is waited for below.
    EXPECT_FALSE(window->is_maximized());
    window->show();
    EXPECT_TRUE(window->is_visible());
    ASSERT_TRUE(run_until([&] { return window->is_maximized(); }));
    window->hide();
    EXPECT_FALSE(window->is_visible());
    window->destroy();
}

TEST(Win32Window, RefusesAnIconOfTheWrongSizeAndCallsFromOtherThreads)
{
    WindowOptions options;
    // The buffer holds 10 bytes where 32 * 32 * 4 = 4096 are needed. Creation fails as a whole
    // instead of making a window without its icon.
    options.icon = Icon{std::vector<std::uint8_t>(10, 0), 32, 32};
    const auto made = toolkit().create_window(options);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().text(), "a 32x32 window icon needs 4096 bytes of RGBA, not 10");

    std::optional<base::Result<std::shared_ptr<Window>>> off_ui;
    // The result is written on the other thread and read after the join, which orders the two
    // accesses. The thread check answers with an error, so the caller gets a value to inspect and
    // not an exception.
    std::thread([&] { off_ui = toolkit().create_window(WindowOptions{}); }).join();
    ASSERT_FALSE(*off_ui);
    EXPECT_EQ(off_ui->error().text(), "windows can only be created on the user-interface thread");
}

// Where the web view cannot be made (no loader beside this program, as here),
// creation answers once, later, with an error, and the window stays as it was. A
// missing-runtime dialog, when the web view half shows one, is answered OK.
TEST(Win32Window, AFailedWebViewCreationAnswersOnceLaterAndLeavesTheWindow)
{
    WindowOptions options;
    options.label = "viewless";
    options.title = "Viewless";
    auto made = toolkit().create_window(options);
    ASSERT_TRUE(made);
    auto window = *made;

    // The flag is atomic because this thread writes it while the watcher reads it.
    std::atomic<bool> stop_watching = false;
    // A modal dialog would keep this thread inside its own loop, so the answer has to come from
    // another one.
    std::thread dialog_watcher([&] {
        while (!stop_watching) {
            // The search covers the top-level windows of the whole desktop, so a dialog titled
            // "Error" may belong to another program. The process is compared before the button is
            // pressed.
            if (HWND dialog = ::FindWindowW(nullptr, L"Error")) {
                DWORD process = 0;
                ::GetWindowThreadProcessId(dialog, &process);
                if (process == ::GetCurrentProcessId()) {
                    ::PostMessageW(dialog, TDM_CLICK_BUTTON, IDOK, 0);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });

    int answers = 0;
    std::optional<base::Result<std::shared_ptr<WebView>>> answer;
    WebViewOptions web_options;
    web_options.label = "viewless";
    web_options.url = "https://example.invalid/";
    window->create_web_view(std::move(web_options), [&](base::Result<std::shared_ptr<WebView>> result) {
        ++answers;
        answer = std::move(result);
    });
    // The callback never runs inside the call itself, even when creation is bound to fail. A
    // caller may therefore finish its own setup before the answer arrives.
    EXPECT_EQ(answers, 0);
    ASSERT_TRUE(run_until([&] { return answers > 0; }));
    stop_watching = true;
    // The watcher refers to a local flag and must have ended before that goes out of scope.
    dialog_watcher.join();
    ASSERT_TRUE(answer);
    ASSERT_FALSE(*answer);
    EXPECT_FALSE(answer->error().text().empty());
    EXPECT_TRUE(window->alive());
    EXPECT_TRUE(window->is_visible());

    // A window that goes before the creation starts answers that it is gone.
    std::optional<base::Result<std::shared_ptr<WebView>>> late;
    window->create_web_view(WebViewOptions{},
                            [&](base::Result<std::shared_ptr<WebView>> result) { late = std::move(result); });
    window->destroy();
    ASSERT_TRUE(run_until([&] { return late.has_value(); }));
    ASSERT_FALSE(*late);
    EXPECT_EQ(late->error().text(), "the window is gone");
    // The predicate turns true on its eleventh call, so the loop runs ten more rounds of about 20
    // ms each. A second answer to the first request would arrive in that time and raise the count
    // to 2.
    int spins = 0;
    run_until([&] { return ++spins > 10; });
    EXPECT_EQ(answers, 1);
}

// The text of each entry of a native menu, "-" for a separator, a submenu's text
// followed by its entries in brackets.
std::string menu_text(HMENU menu)
{
    std::vector<std::string> entries;
    // The count is -1 when the handle is no menu, so the loop does not run and the result is an
    // empty string.
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[128] = {};
        MENUITEMINFOW info{};
        // The structure is filled anew for every entry because the call overwrites the text
        // length: a reused one would carry the last entry's length as its buffer size.
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_SUBMENU | MIIM_STATE;
        info.dwTypeData = text;
        info.cch = std::size(text);
        // TRUE makes the number a position and not a command, so separators and submenus are
        // reached too. An unreadable entry still takes its place in the list as "?".
        if (::GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info) == FALSE) {
            entries.push_back("?");
        } else if ((info.fType & MFT_SEPARATOR) != 0) {
            entries.push_back("-");
        } else {
            std::string entry = base::to_utf8(text);
            if ((info.fState & MFS_DISABLED) != 0) {
                entry += " (disabled)";
            }
            if ((info.fState & MFS_CHECKED) != 0) {
                entry += " (checked)";
            }
            if (info.hSubMenu != nullptr) {
                // The recursion gives a menu bar in one line, such as "View [Dark (checked), Wrap
                // (disabled)]". The marks of an entry come before its brackets, so they cannot be
                // taken for those of a child.
                entry += " [" + menu_text(info.hSubMenu) + "]";
            }
            entries.push_back(entry);
        }
    }
    return fmt::format("{}", fmt::join(entries, ", "));
}

Menu app_menu()
{
    auto menu = default_app_menu({"Velquora Test", "1.2.3"});
    // The submenu is appended after File, Edit, Window and Help, which puts it at position 4. The
    // path {4, 0} used below depends on that.
    menu.entries.push_back(
        {Submenu{"Settings", true, {{MenuItem{"check_updates", "Check for Updates\u2026"}}}}});
    return menu;
}

// The command of the entry at `path` (positions, one per menu level) of a window's menu bar.
UINT command_at(HWND window, std::initializer_list<int> path)
{
    HMENU menu = ::GetMenu(window);
    const int* position = path.begin();
    // All positions but the last open a submenu, and the last picks the command. For {4, 0} the
    // loop runs once, to the fifth menu, and the identifier of its first entry is returned. The
    // path must not be empty, and separators count as positions.
    for (; position + 1 != path.end(); ++position) {
        menu = ::GetSubMenu(menu, *position);
    }
    return ::GetMenuItemID(menu, *position);
}

TEST(Win32Menus, TheApplicationMenuIsTheMenuBarOfEveryWindowAndRoutesItsCommands)
{
    WindowOptions options;
    options.label = "menus";
    options.title = "Menus";
    auto made = toolkit().create_window(options);
    ASSERT_TRUE(made);
    auto window = *made;
    EXPECT_EQ(::GetMenu(handle_of(*window)), nullptr);

    std::vector<std::string> window_events;
    std::vector<std::string> app_events;
    toolkit().on_window_menu_event(window, [&](const std::string& id) { window_events.push_back(id); });
    toolkit().on_menu_event([&](const std::string& id) { app_events.push_back(id); });
    // The bar is set after the first window was made, so that window has to receive it now, while
    // the later one gets it at creation.
    ASSERT_TRUE(toolkit().set_app_menu(app_menu()));

    // An ampersand marks the letter underlined as the keyboard mnemonic; it is part of the native
    // text and so of the comparison.
    const std::string expected =
        "File [Close, &Exit], Edit [Undo, Redo, -, Cu&t, &Copy, &Paste, Select &All], "
        "Window [&Minimize, Ma&ximize, Close], Help [&About], Settings [Check for Updates\u2026]";
    EXPECT_EQ(menu_text(::GetMenu(handle_of(*window))), expected);
    // A window made later has its own copy of the bar.
    options.label = "later";
    auto later = toolkit().create_window(options);
    ASSERT_TRUE(later);
    EXPECT_EQ(menu_text(::GetMenu(handle_of(**later))), expected);
    // The handles must differ, because a native menu bar cannot be shared by windows. The command
    // is therefore looked up in each window's own bar below.
    EXPECT_NE(::GetMenu(handle_of(**later)), ::GetMenu(handle_of(*window)));

    // The program's item reaches both handlers by its identifier, from either window.
    const HWND handle = handle_of(*window);
    ::SendMessageW(handle, WM_COMMAND, MAKEWPARAM(command_at(handle, {4, 0}), 0), 0);
    ::SendMessageW(handle_of(**later), WM_COMMAND, MAKEWPARAM(command_at(handle_of(**later), {4, 0}), 0), 0);
    EXPECT_EQ(window_events, (std::vector<std::string>{"check_updates", "check_updates"}));
    EXPECT_EQ(app_events, window_events);

    // Predefined items do their own work and raise no event: Window > Maximize, then
    // File > Close through the close request.
    ASSERT_FALSE(window->is_maximized());
    ::SendMessageW(handle, WM_COMMAND, MAKEWPARAM(command_at(handle, {2, 1}), 0), 0);
    // Position {2, 1} is Window > Maximize. The command was sent, not posted, so the window is
    // already maximised here.
    EXPECT_TRUE(window->is_maximized());
    int close_requests = 0;
    window->on_close_requested([&](CloseRequest&) { ++close_requests; });
    ::SendMessageW(handle, WM_COMMAND, MAKEWPARAM(command_at(handle, {0, 0}), 0), 0);
    ASSERT_TRUE(run_until([&] { return !window->alive(); }));
    EXPECT_EQ(close_requests, 1);
    // The count is still 2, from the two "Check for Updates" commands: neither Maximize nor Close
    // has reached the handlers.
    EXPECT_EQ(app_events.size(), 2U);

    // Once the window is gone its handler hears nothing more; the application's still does.
    ::SendMessageW(handle_of(**later), WM_COMMAND, MAKEWPARAM(command_at(handle_of(**later), {4, 0}), 0), 0);
    EXPECT_EQ(window_events.size(), 2U);
    EXPECT_EQ(app_events.size(), 3U);
    (*later)->destroy();
}

TEST(Win32Menus, CheckItemsShowTheirMarkAndAcceleratorsTheirShortcut)
{
    WindowOptions options;
    options.label = "checks";
    options.title = "Checks";
    auto made = toolkit().create_window(options);
    ASSERT_TRUE(made);
    auto window = *made;
    // The lower-case key comes out as a capital in the menu, and CmdOrCtrl as Ctrl.
    const auto quit = parse_accelerator("CmdOrCtrl+Shift+q");
    ASSERT_TRUE(quit);
    // The whole menu is built again for each state. In an item the third value enables it and the
    // fourth is its mark: true or false for a check item, none for Quit, which is a plain command.
    // "Wrap" is thus a check item that is off and disabled.
    const auto view = [&](bool dark) {
        return Menu{{{Submenu{"View",
                              true,
                              {{MenuItem{"dark", "Dark", true, dark, std::nullopt}},
                               {MenuItem{"wrap", "Wrap", false, false, std::nullopt}},
                               {MenuItem{"quit", "Quit", true, std::nullopt, *quit}}}}}}};
    };
    ASSERT_TRUE(toolkit().set_app_menu(view(true)));
    EXPECT_EQ(menu_text(::GetMenu(handle_of(*window))),
              "View [Dark (checked), Wrap (disabled), Quit\tCtrl+Shift+Q]");
    // The owner flips a check item by showing its menu again.
    ASSERT_TRUE(toolkit().set_app_menu(view(false)));
    EXPECT_EQ(menu_text(::GetMenu(handle_of(*window))), "View [Dark, Wrap (disabled), Quit\tCtrl+Shift+Q]");
    window->destroy();
}

TEST(Win32Menus, APopUpMenuIsModalAndCarriesOutTheChosenItem)
{
    WindowOptions options;
    options.label = "popup";
    options.title = "Pop-up";
    auto made = toolkit().create_window(options);
    ASSERT_TRUE(made);
    auto window = *made;
    ASSERT_TRUE(run_until([&] { return window->is_visible(); }));
    std::vector<std::string> events;
    toolkit().on_menu_event([&](const std::string& id) { events.push_back(id); });
    const Menu menu{{{MenuItem{"back", "Back"}},
                     {MenuItem{"refresh", "Refresh"}},
                     {MenuSeparator{}},
                     {MenuItem{"zoom_in", "Zoom In"}}}};

    // The menu's own loop runs posted tasks; one of them answers as the keyboard would.
    const auto press = [&](std::vector<WPARAM> keys) {
        // The task runs after press() has returned, so it holds copies of the keys and the handle.
        // The messages go to the owner's queue, which the menu's loop reads.
        toolkit().post([keys, handle = handle_of(*window)] {
            for (const WPARAM key : keys) {
                ::PostMessageW(handle, WM_KEYDOWN, key, 0);
                ::PostMessageW(handle, WM_KEYUP, key, 0);
            }
        });
    };
    // The keys are queued first because popup_menu does not return until the menu closes. Two
    // steps down from no selection reach the second entry, "Refresh", and Return chooses it.
    press({VK_DOWN, VK_DOWN, VK_RETURN});
    auto shown = toolkit().popup_menu(*window, menu);
    ASSERT_TRUE(shown) << shown.error().text();
    EXPECT_EQ(events, std::vector<std::string>{"refresh"});

    // Dismissing the menu with Escape counts as success, not as an error. The list of events stays
    // at the one "refresh" from before.
    press({VK_ESCAPE});
    shown = toolkit().popup_menu_at(*window, menu, MenuPosition{10, 10, false});
    ASSERT_TRUE(shown) << shown.error().text();
    EXPECT_EQ(events, std::vector<std::string>{"refresh"});

    // A menu no backend can show is refused before anything appears.
    const Menu nameless{{{MenuItem{"", "Nameless"}}}};
    EXPECT_FALSE(toolkit().popup_menu(*window, nameless));
    window->destroy();
}

}  // namespace
}  // namespace velquora::platform
