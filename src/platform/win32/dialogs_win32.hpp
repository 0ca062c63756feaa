#pragma once
// Message dialogs (task dialogs) and file pickers (the common item dialogs) of the
// Windows backend. Private to src/platform/win32/.

#include <string>
#include <vector>

#include <windows.h>

#include <commctrl.h>

#include "platform/file_dialog.hpp"
#include "platform/message_dialog.hpp"

namespace velquora::platform::win32 {

// A task dialog's configuration with the texts it points into; not copyable, since
// the configuration holds pointers to its own members.
struct TaskDialogSetup {
    std::wstring title;
    std::wstring content;
    std::vector<std::wstring> captions;
    std::vector<TASKDIALOG_BUTTON> buttons;
    TASKDIALOGCONFIG config{};

    TaskDialogSetup() = default;
    TaskDialogSetup(const TaskDialogSetup&) = delete;
    TaskDialogSetup& operator=(const TaskDialogSetup&) = delete;
};

// Fills `setup` for the request, owned by `parent` (null: none).
void configure_task_dialog(TaskDialogSetup& setup, const DialogRequest& request, HWND parent);

// The answer for the button identifier a task dialog returned.
DialogResult task_dialog_result(int button, const DialogButtonSet& buttons);

// UI thread (an STA thread for the pickers). Each runs its dialog modally and returns
// the answer once it is closed; a dialog that cannot be shown counts as cancelled.
DialogResult run_task_dialog(const DialogRequest& request, HWND parent);
FileDialogResult run_file_dialog(const FileDialogRequest& request, HWND parent);

}  // namespace velquora::platform::win32
