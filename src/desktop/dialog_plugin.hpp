#pragma once
// The `dialog` plugin: message dialogs (message, ask, confirm) and file pickers
// (open, save) for pages, always owned by the calling window. Each command reads its
// arguments where it is invoked, then waits on a worker thread while the dialog runs
// on the UI thread. Its page script puts native dialogs behind window.alert and
// window.confirm; its API script adds `dialog` to window.__SHELL__.

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "bridge/invoke.hpp"
#include "platform/file_dialog.hpp"
#include "platform/message_dialog.hpp"

namespace velquora::desktop {

// "warning" and "error" in any letter case; every other text is information.
platform::DialogKind dialog_kind(std::string_view text);

// The externally tagged buttons value: "Ok", "OkCancel", "YesNo", "YesNoCancel",
// {"OkCustom": ok}, {"OkCancelCustom": [ok, cancel]} or
// {"YesNoCancelCustom": [yes, no, cancel]}. The error is the reason only.
base::Result<platform::DialogButtonSet> parse_buttons(const nlohmann::json& value);

// The message dialog that `command` (message, ask or confirm) asks for, owned by the
// calling window, titled with the product name unless the page gives a title.
// Argument errors read as every command's do.
base::Result<platform::DialogRequest> page_message_request(std::string_view command,
                                                           const bridge::InvokeRequest& request,
                                                           std::string_view product_name);

// The picker that `command` (open or save) asks for, and whether several may be chosen.
struct PagePickerRequest {
    platform::FileDialogRequest picker;
    bool multiple = false;
    bool recursive = false;
};
base::Result<PagePickerRequest> page_picker_request(std::string_view command,
                                                    const bridge::InvokeRequest& request);

// The page's answer for a message command: "Ok", "Cancel", "Yes", "No" or the caption.
nlohmann::json message_response(const platform::DialogResult& result);

std::unique_ptr<bridge::CommandPlugin> make_dialog_plugin(std::string product_name);

}  // namespace velquora::desktop
