// Message dialogs as real task dialogs under Wine, on the display of the window
// tests: the configuration handed to the system, then each button set shown, its
// buttons read back as a screen reader would, and a button pressed from the keyboard.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>

#include "base/wide_text.hpp"
#include "platform/win32/dialogs_win32.hpp"

namespace velquora::platform::win32 {
namespace {

namespace b = dialog_buttons;

// Checks the message dialog code in three steps: the configuration it fills, the result it derives
// from a button identifier, and the behaviour of dialogs actually shown. For the shown ones,
// show_and_press blocks the test's thread in run_task_dialog while a helper thread finds the
// window by its title, reads the buttons and sends the input. The two threads share the captions
// vector: the helper writes it, and the caller reads it after the join. The lookup goes by title
// alone, so the cases number their titles to keep one dialog from being taken for another.
DialogResult custom(std::string caption)
{
    return {DialogResult::Kind::custom, std::move(caption)};
}
const DialogResult ok{DialogResult::Kind::ok, {}};
const DialogResult yes{DialogResult::Kind::yes, {}};
const DialogResult no{DialogResult::Kind::no, {}};
const DialogResult cancel{DialogResult::Kind::cancel, {}};

TEST(TaskDialogConfig, FlagsButtonsAndIconsAsTheSystemIsAskedFor)
{
    DialogRequest request;
    request.message = "Version 2 is available";
    request.title = "Update Available";
    request.kind = DialogKind::warning;
    request.buttons = b::YesNoCancelCustom{"Install", "Later", "Never"};
    TaskDialogSetup setup;
    // A made-up handle is enough, because this test opens no dialog and just checks that the value
    // is carried into the configuration.
    const HWND owner = reinterpret_cast<HWND>(0x1234);
    configure_task_dialog(setup, request, owner);
    const TASKDIALOGCONFIG& config = setup.config;
    // 160 is the size of the byte-packed structure with 8-byte pointers. Written as a number
    // rather than sizeof, it also catches a build whose packing differs from what the system
    // expects.
    EXPECT_EQ(config.cbSize, 160u);
    EXPECT_EQ(config.hwndParent, owner);
    EXPECT_EQ(config.dwFlags,
              static_cast<TASKDIALOG_FLAGS>(TDF_SIZE_TO_CONTENT | TDF_ALLOW_DIALOG_CANCELLATION));
    EXPECT_EQ(config.dwCommonButtons, 0);
    EXPECT_EQ(std::wstring(config.pszWindowTitle), L"Update Available");
    EXPECT_EQ(std::wstring(config.pszContent), L"Version 2 is available");
    EXPECT_EQ(config.pszMainInstruction, nullptr);
    // The stock icons are small integers dressed up as string pointers, so the pointer values are
    // compared and must not be read as text.
    EXPECT_EQ(config.pszMainIcon, TD_WARNING_ICON);
    EXPECT_EQ(config.nDefaultButton, 0);
    EXPECT_EQ(config.cRadioButtons, 0u);
    EXPECT_EQ(config.pszVerificationText, nullptr);
    EXPECT_EQ(config.pszFooter, nullptr);
    EXPECT_EQ(config.pfCallback, nullptr);
    // A fatal check, because the loop below reads pButtons[0] to pButtons[2].
    ASSERT_EQ(config.cButtons, 3u);
    // Identifiers do not follow the position of a button: 1001 is the third button here, but the
    // second in the two-button set of the next test.
    const std::pair<int, std::wstring> expected[] = {{1004, L"Install"}, {1008, L"Later"}, {1001, L"Never"}};
    for (UINT i = 0; i < 3; ++i) {
        EXPECT_EQ(config.pButtons[i].nButtonID, expected[i].first);
        EXPECT_EQ(std::wstring(config.pButtons[i].pszButtonText), expected[i].second);
    }

    const std::pair<DialogButtonSet, TASKDIALOG_COMMON_BUTTON_FLAGS> common[] = {
        {b::Ok{}, TDCBF_OK_BUTTON},
        {b::OkCancel{}, TDCBF_OK_BUTTON | TDCBF_CANCEL_BUTTON},
        {b::YesNo{}, TDCBF_YES_BUTTON | TDCBF_NO_BUTTON},
        {b::YesNoCancel{}, TDCBF_YES_BUTTON | TDCBF_NO_BUTTON | TDCBF_CANCEL_BUTTON},
    };
    for (const auto& [buttons, flags] : common) {
        request.buttons = buttons;
        // A fresh setup for each set, so that the three custom buttons configured above cannot
        // linger and hide a missing reset. The request itself is reused with its title, message
        // and icon.
        TaskDialogSetup plain;
        configure_task_dialog(plain, request, nullptr);
        EXPECT_EQ(plain.config.dwCommonButtons, flags);
        EXPECT_EQ(plain.config.cButtons, 0u);
    }
    const std::pair<DialogKind, PCWSTR> icons[] = {{DialogKind::information, TD_INFORMATION_ICON},
                                                   {DialogKind::warning, TD_WARNING_ICON},
                                                   {DialogKind::error, TD_ERROR_ICON}};
    for (const auto& [kind, icon] : icons) {
        request.kind = kind;
        TaskDialogSetup shown;
        configure_task_dialog(shown, request, nullptr);
        EXPECT_EQ(shown.config.pszMainIcon, icon);
    }
}

TEST(TaskDialogConfig, ButtonIdentifiersMapToResults)
{
    const DialogButtonSet system = b::YesNoCancel{};
    EXPECT_EQ(task_dialog_result(IDOK, system), ok);
    EXPECT_EQ(task_dialog_result(IDYES, system), yes);
    EXPECT_EQ(task_dialog_result(IDNO, system), no);
    EXPECT_EQ(task_dialog_result(IDCANCEL, system), cancel);
    const DialogButtonSet two = b::OkCancelCustom{"Now", "Later"};
    EXPECT_EQ(task_dialog_result(1000, two), custom("Now"));
    EXPECT_EQ(task_dialog_result(1001, two), custom("Later"));
    // Escape and the close box report IDCANCEL even where the set has no button with that
    // identifier.
    EXPECT_EQ(task_dialog_result(IDCANCEL, two), cancel);
    // IDOK belongs to no button of this custom set, and such an identifier is expected to come out
    // as cancel rather than as the first button.
    EXPECT_EQ(task_dialog_result(IDOK, two), cancel);
}

// Asks for the length, then for the text, in a buffer with one more character for the terminator.
// WM_GETTEXT returns the count without the terminator, and the resize trims to it: "OK" gives
// length 2, a buffer of 3 and a final size of 2.
std::wstring text_of(HWND window)
{
    const auto length = static_cast<std::size_t>(::SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
    std::wstring text(length + 1, L'\0');
    text.resize(static_cast<std::size_t>(::SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(text.size()),
                                                        reinterpret_cast<LPARAM>(text.data()))));
    return text;
}

struct Button {
    HWND window;
    std::string caption;  // mnemonic marks removed
};

// Callback of EnumChildWindows; `list` carries the address of the caller's vector. The order of
// enumeration becomes the order of the captions and the meaning of the `press` index.
BOOL CALLBACK collect_button(HWND child, LPARAM list)
{
    wchar_t class_name[64] = {};
    ::GetClassNameW(child, class_name, 64);
    // Hidden buttons are passed over, since one of them in the list would shift the indices that
    // `press` refers to.
    if (std::wstring_view(class_name) == L"Button" && ::IsWindowVisible(child) != FALSE) {
        std::string caption;
        // Dropping '&' byte by byte leaves other characters whole, because the bytes of a
        // multi-byte UTF-8 character are all above the ASCII range. "&Yes" becomes "Yes".
        for (const char c : base::to_utf8(text_of(child)))
            if (c != '&')
                caption += c;
        reinterpret_cast<std::vector<Button>*>(list)->push_back({child, caption});
    }
    // TRUE keeps the enumeration going to the next child.
    return TRUE;
}

// The special actions are negative so that they cannot coincide with a button index, which starts
// at 0.
constexpr int press_escape = -1;  // the Escape key, through the system's keyboard input
constexpr int press_close = -2;   // the close box (WM_CLOSE)

// Shows the request as a task dialog; another thread waits for it, reads its buttons
// and presses button `press` (space on the button), Escape or the close box. A
// dialog still open a minute later is closed, so that a failure cannot hang the test.
DialogResult show_and_press(const DialogRequest& request, int press, std::vector<std::string>& captions)
{
    // Started before the dialog, because run_task_dialog does not return until the dialog is
    // closed. The captured references stay valid because the thread is joined before this function
    // returns.
    std::thread user([&] {
        const std::wstring title = base::to_wide(request.title);
        HWND dialog = nullptr;
        std::vector<Button> buttons;
        // A hang detector: the dialog normally appears at once.
        for (int i = 0; i < 12000 && buttons.empty(); ++i) {
            // 12000 waits of 10 ms allow about two minutes. The loop also goes round again when
            // the window is there but shows no visible buttons yet.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            dialog = ::FindWindowW(nullptr, title.c_str());
            if (dialog != nullptr && ::IsWindowVisible(dialog) != FALSE)
                ::EnumChildWindows(dialog, &collect_button, reinterpret_cast<LPARAM>(&buttons));
        }
        // The captions stay empty here, so the caller's comparison fails and reports the case.
        if (buttons.empty())
            return;
        for (const auto& button : buttons)
            captions.push_back(button.caption);
        if (press == press_escape) {
            ::SetForegroundWindow(dialog);
            // SendInput goes to whichever window has the keyboard focus, not to a given handle,
            // hence the move to the foreground first.
            INPUT keys[2] = {};
            keys[0].type = keys[1].type = INPUT_KEYBOARD;
            keys[0].ki.wVk = keys[1].ki.wVk = VK_ESCAPE;
            keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
            ::SendInput(2, keys, sizeof(INPUT));
        } else if (press == press_close) {
            ::PostMessageW(dialog, WM_CLOSE, 0, 0);
        } else if (static_cast<std::size_t>(press) < buttons.size()) {
            // A button clicks when the space bar is released, so both messages are needed. Their
            // last argument holds the repeat count 1 and scan code 0x39; the release also sets the
            // top two bits, for "was down" and "going up".
            const HWND target = buttons[static_cast<std::size_t>(press)].window;
            ::PostMessageW(target, WM_KEYDOWN, VK_SPACE, 0x00390001);
            ::PostMessageW(target, WM_KEYUP, VK_SPACE, 0xC0390001);
        }
        for (int i = 0; i < 6000 && ::IsWindow(dialog) != FALSE; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (::IsWindow(dialog) != FALSE) {
            // The marker makes the caption comparison fail, and the close that follows lets
            // run_task_dialog return, so that the join can finish.
            captions.push_back("(still open)");
            ::PostMessageW(dialog, WM_CLOSE, 0, 0);
        }
    });
    const DialogResult result = run_task_dialog(request, nullptr);
    // The join must come before the caller looks at the captions, which the helper may still be
    // writing until then.
    user.join();
    return result;
}

// Escape is tried on the sets with a Cancel button only: Wine's task dialog lets
// Escape through only to a Cancel button, where Windows also honours it for the
// other sets (TDF_ALLOW_DIALOG_CANCELLATION). The close box answers Cancel on both.
TEST(TaskDialogShown, EachButtonSetShowsItsButtonsAndAnswers)
{
    using Captions = std::vector<std::string>;
    struct Case {
        DialogButtonSet buttons;
        // Either an index into `captions` or one of the negative constants.
        int press;
        Captions captions;
        DialogResult result;
    };
    const Case cases[] = {
        {b::Ok{}, 0, {"OK"}, ok},
        {b::Ok{}, press_close, {"OK"}, cancel},
        {b::OkCancel{}, 0, {"OK", "Cancel"}, ok},
        {b::OkCancel{}, 1, {"OK", "Cancel"}, cancel},
        {b::OkCancel{}, press_escape, {"OK", "Cancel"}, cancel},
        {b::YesNo{}, 0, {"Yes", "No"}, yes},
        {b::YesNo{}, 1, {"Yes", "No"}, no},
        {b::YesNo{}, press_close, {"Yes", "No"}, cancel},
        {b::YesNoCancel{}, 1, {"Yes", "No", "Cancel"}, no},
        {b::YesNoCancel{}, 2, {"Yes", "No", "Cancel"}, cancel},
        {b::YesNoCancel{}, press_escape, {"Yes", "No", "Cancel"}, cancel},
        {b::OkCustom{"Install"}, 0, {"Install"}, custom("Install")},
        {b::OkCustom{"Install"}, press_close, {"Install"}, cancel},
        {b::OkCancelCustom{"Now", "Later"}, 0, {"Now", "Later"}, custom("Now")},
        {b::OkCancelCustom{"Now", "Later"}, 1, {"Now", "Later"}, custom("Later")},
        {b::YesNoCancelCustom{"Save", "Discard", "Back"}, 0, {"Save", "Discard", "Back"}, custom("Save")},
        {b::YesNoCancelCustom{"Save", "Discard", "Back"}, 1, {"Save", "Discard", "Back"}, custom("Discard")},
        {b::YesNoCancelCustom{"Save", "Discard", "Back"}, 2, {"Save", "Discard", "Back"}, custom("Back")},
        {b::YesNoCancelCustom{"Save", "Discard", "Back"}, press_close, {"Save", "Discard", "Back"}, cancel},
    };
    int n = 0;
    for (const auto& c : cases) {
        DialogRequest request;
        request.message = "Pick one";
        // Counts up from "Velquora dialog 1", so that a window of the previous case still closing
        // is not found in place of the new one.
        request.title = "Velquora dialog " + std::to_string(++n);
        request.buttons = c.buttons;
        Captions captions;
        const auto result = show_and_press(request, c.press, captions);
        EXPECT_EQ(captions, c.captions) << request.title;
        EXPECT_EQ(result, c.result) << request.title << " got " << static_cast<int>(result.kind) << " "
                                    << result.caption;
    }
}

}  // namespace
}  // namespace velquora::platform::win32
