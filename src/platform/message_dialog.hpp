#pragma once
// A native message dialog as a value: its text, icon and buttons, and the answer
// it gives. The toolkit shows it; building a request does nothing on screen.

#include <string>
#include <variant>

namespace velquora::platform {

// Chooses the dialog's icon.
enum class DialogKind { information, warning, error };

namespace dialog_buttons {
// The system's own buttons, captioned by the system in the user's language.
struct Ok {};
struct OkCancel {};
struct YesNo {};
struct YesNoCancel {};
// Buttons with the caller's captions.
struct OkCustom {
    std::string ok;
};
struct OkCancelCustom {
    std::string ok;
    std::string cancel;
};
struct YesNoCancelCustom {
    std::string yes;
    std::string no;
    std::string cancel;
};
}  // namespace dialog_buttons

using DialogButtonSet = std::variant<dialog_buttons::Ok, dialog_buttons::OkCancel, dialog_buttons::YesNo,
                                     dialog_buttons::YesNoCancel, dialog_buttons::OkCustom,
                                     dialog_buttons::OkCancelCustom, dialog_buttons::YesNoCancelCustom>;

// The button the user pressed; Escape and closing the dialog count as cancel.
struct DialogResult {
    enum class Kind { yes, no, ok, cancel, custom };
    Kind kind = Kind::cancel;
    std::string caption;  // the pressed custom button's caption; empty otherwise
    friend bool operator==(const DialogResult&, const DialogResult&) = default;
};

struct DialogRequest {
    std::string message;
    std::string title;  // the product name unless the caller sets one
    DialogKind kind = DialogKind::information;
    DialogButtonSet buttons = dialog_buttons::Ok{};
    // The label of the window the dialog is modal to; empty: no owner window.
    std::string parent_window;
};

}  // namespace velquora::platform
