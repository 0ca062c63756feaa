#pragma once
// Native message dialogs and file pickers for the native side (the update flow) and
// for the `dialog` plugin. A dialog always runs on the UI thread: the show forms
// post it there (or run it at once when called there); the waiting forms block the
// calling thread on a one-shot channel until the user closes the dialog.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_dialog.hpp"
#include "platform/message_dialog.hpp"
#include "settings/record.hpp"
#include "shell/app.hpp"

namespace velquora::desktop {

// A request for `message` titled with the product name: information icon, one OK
// button, no parent window. The fields are then set as needed.
platform::DialogRequest message_request(const settings::Record& record, std::string message);
platform::DialogRequest message_request(std::string_view product_name, std::string message);

// The caption whose button means yes: the ok caption of OkCustom and OkCancelCustom,
// the yes caption of YesNoCancelCustom; none for the system's own buttons.
std::optional<std::string> affirmative_caption(const platform::DialogButtonSet& buttons);

// Ok and Yes are true; a custom caption is true when it equals the affirmative
// caption exactly (or, without one, is exactly "Ok"); No and Cancel are false.
bool is_confirmation(const platform::DialogButtonSet& buttons, const platform::DialogResult& result);

// Any thread; returns at once unless called on the UI thread, where the dialog runs
// before this returns. `done` runs on the UI thread with the answer. The parent
// window is looked up by the request's label when the dialog runs; a window that is
// gone by then leaves the dialog without an owner.
void show_message(shell::App& app, platform::DialogRequest request,
                  std::function<void(platform::DialogResult)> done);
// As show_message, with the confirmation value.
void show_and_notify(shell::App& app, platform::DialogRequest request, std::function<void(bool)> done);

// Any thread: blocks until the dialog is closed. An answer that can never come (the
// event loop ended before the dialog ran) counts as Cancel.
platform::DialogResult show_and_wait(shell::App& app, platform::DialogRequest request);
bool show_and_confirm(shell::App& app, platform::DialogRequest request);

// File pickers, as the message forms: the chosen paths, empty when cancelled.
void show_file_dialog(shell::App& app, platform::FileDialogRequest request,
                      std::function<void(platform::FileDialogResult)> done);
platform::FileDialogResult pick_and_wait(shell::App& app, platform::FileDialogRequest request);

}  // namespace velquora::desktop
