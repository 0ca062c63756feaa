// The message dialog as a task dialog (common controls version 6, from the program's
// manifest): no callback, no main instruction; the system's buttons are the common
// buttons, the caller's captions custom buttons with the shared identifiers.

#include <variant>

#include "base/wide_text.hpp"
#include "platform/win32/dialogs_win32.hpp"

namespace velquora::platform::win32 {

namespace {

// The layout the 64-bit system expects: the structure is packed to one byte.
static_assert(sizeof(TASKDIALOGCONFIG) == 160);

TASKDIALOG_COMMON_BUTTON_FLAGS common_buttons(const DialogButtonSet& buttons)
{
    if (std::holds_alternative<dialog_buttons::Ok>(buttons))
        return TDCBF_OK_BUTTON;
    if (std::holds_alternative<dialog_buttons::OkCancel>(buttons))
        return TDCBF_OK_BUTTON | TDCBF_CANCEL_BUTTON;
    if (std::holds_alternative<dialog_buttons::YesNo>(buttons))
        return TDCBF_YES_BUTTON | TDCBF_NO_BUTTON;
    if (std::holds_alternative<dialog_buttons::YesNoCancel>(buttons))
        return TDCBF_YES_BUTTON | TDCBF_NO_BUTTON | TDCBF_CANCEL_BUTTON;
    return 0;
}

PCWSTR icon_of(DialogKind kind)
{
    switch (kind) {
    case DialogKind::warning:
        return TD_WARNING_ICON;
    case DialogKind::error:
        return TD_ERROR_ICON;
    case DialogKind::information:
        break;
    }
    return TD_INFORMATION_ICON;
}

}  // namespace

void configure_task_dialog(TaskDialogSetup& setup, const DialogRequest& request, HWND parent)
{
    setup.title = base::to_wide(request.title);
    setup.content = base::to_wide(request.message);
    setup.captions.clear();
    setup.buttons.clear();
    const auto custom = custom_buttons(request.buttons);
    for (const auto& button : custom)
        setup.captions.push_back(base::to_wide(button.caption));
    // Pointers into the captions are taken only once the vector is complete.
    for (std::size_t i = 0; i < custom.size(); ++i)
        setup.buttons.push_back({custom[i].id, setup.captions[i].c_str()});

    TASKDIALOGCONFIG& config = setup.config;
    config = TASKDIALOGCONFIG{};
    config.cbSize = sizeof config;
    config.hwndParent = parent;
    config.dwFlags = TDF_SIZE_TO_CONTENT | TDF_ALLOW_DIALOG_CANCELLATION;
    config.dwCommonButtons = common_buttons(request.buttons);
    config.pszWindowTitle = setup.title.c_str();
    config.pszContent = setup.content.c_str();
    config.pszMainIcon = icon_of(request.kind);
    config.cButtons = static_cast<UINT>(setup.buttons.size());
    config.pButtons = setup.buttons.empty() ? nullptr : setup.buttons.data();
}

DialogResult task_dialog_result(int button, const DialogButtonSet& buttons)
{
    if (!custom_buttons(buttons).empty())
        return custom_result(buttons, button);
    switch (button) {
    case IDOK:
        return {DialogResult::Kind::ok, {}};
    case IDYES:
        return {DialogResult::Kind::yes, {}};
    case IDNO:
        return {DialogResult::Kind::no, {}};
    default:
        // IDCANCEL: the Cancel button, Escape or the close box.
        return {DialogResult::Kind::cancel, {}};
    }
}

DialogResult run_task_dialog(const DialogRequest& request, HWND parent)
{
    TaskDialogSetup setup;
    configure_task_dialog(setup, request, parent);
    int button = IDCANCEL;
    if (FAILED(::TaskDialogIndirect(&setup.config, &button, nullptr, nullptr)))
        return {DialogResult::Kind::cancel, {}};
    return task_dialog_result(button, request.buttons);
}

}  // namespace velquora::platform::win32
