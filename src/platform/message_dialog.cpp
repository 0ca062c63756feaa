/*
 * Turns a button set into identifiers with captions, and a returned identifier back into an
 * answer. Both directions rest on the list custom_buttons builds, so custom_result needs the same
 * set the dialog was shown with.
 */
#include "platform/message_dialog.hpp"

#include <algorithm>

namespace velquora::platform {

namespace {

template <typename... F> struct Overloaded : F... {
    using F::operator()...;
};

}  // namespace

std::vector<CustomButton> custom_buttons(const DialogButtonSet& buttons)
{
    // The generic lambda takes every alternative without an overload of its own, so a new custom
    // set yields no buttons until it gets one.
    return std::visit(
        Overloaded{
            [](const dialog_buttons::OkCustom& set) {
                return std::vector<CustomButton>{{custom_ok_id, set.ok}};
            },
            [](const dialog_buttons::OkCancelCustom& set) {
                return std::vector<CustomButton>{{custom_ok_id, set.ok}, {custom_cancel_id, set.cancel}};
            },
            [](const dialog_buttons::YesNoCancelCustom& set) {
                return std::vector<CustomButton>{
                    {custom_yes_id, set.yes}, {custom_no_id, set.no}, {custom_cancel_id, set.cancel}};
            },
            [](const auto&) { return std::vector<CustomButton>{}; },
        },
        buttons);
}

DialogResult custom_result(const DialogButtonSet& buttons, int id)
{
    const auto shown = custom_buttons(buttons);
    const auto pressed = std::ranges::find(shown, id, &CustomButton::id);
    if (pressed == shown.end())
        return {DialogResult::Kind::cancel, {}};
    // A custom cancel button (1001) also ends here, with kind custom and its caption.
    return {DialogResult::Kind::custom, pressed->caption};
}

}  // namespace velquora::platform
