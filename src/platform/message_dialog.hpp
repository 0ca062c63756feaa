#pragma once
// A native message dialog as a value: its text, icon and buttons, and the answer
// it gives. The toolkit shows it; building a request does nothing on screen.

#include <string>
#include <variant>
#include <vector>

namespace velquora::platform {

// Chooses the dialog's icon.
enum class DialogKind { information, warning, error };

namespace dialog_buttons {
// The system's own buttons, captioned by the system in the user's language.
struct Ok {
    friend bool operator==(const Ok&, const Ok&) = default;
};
struct OkCancel {
    friend bool operator==(const OkCancel&, const OkCancel&) = default;
};
struct YesNo {
    friend bool operator==(const YesNo&, const YesNo&) = default;
};
struct YesNoCancel {
    friend bool operator==(const YesNoCancel&, const YesNoCancel&) = default;
};
// Buttons with the caller's captions.
struct OkCustom {
    std::string ok;
    friend bool operator==(const OkCustom&, const OkCustom&) = default;
};
struct OkCancelCustom {
    std::string ok;
    std::string cancel;
    friend bool operator==(const OkCancelCustom&, const OkCancelCustom&) = default;
};
struct YesNoCancelCustom {
    std::string yes;
    std::string no;
    std::string cancel;
    friend bool operator==(const YesNoCancelCustom&, const YesNoCancelCustom&) = default;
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

// The identifiers of the custom buttons, the same on every backend.
inline constexpr int custom_ok_id = 1000;
inline constexpr int custom_cancel_id = 1001;
inline constexpr int custom_yes_id = 1004;
inline constexpr int custom_no_id = 1008;

// One custom button of a set: its identifier and caption.
struct CustomButton {
    int id = 0;
    std::string caption;
};

// The custom buttons of a set, in the order shown; none for the system's own sets.
std::vector<CustomButton> custom_buttons(const DialogButtonSet& buttons);

// The answer of a dialog closed with the custom identifier `id`: the caption of
// that set's button, or cancel for an identifier the set does not have.
DialogResult custom_result(const DialogButtonSet& buttons, int id);

}  // namespace velquora::platform
