/*
 * Brings dialogs to the UI thread and turns their callbacks into return values for callers that
 * want to wait. The show functions do the thread change and the parent lookup; show_and_notify()
 * adds the reduction of an answer to true or false. Each waiting form passes a show form to
 * wait_for(), which blocks on a one-shot channel until the callback sends or is dropped. Requests
 * are moved from layer to layer, so whatever is needed later has to be copied first.
 */
#include "desktop/dialog.hpp"

#include <memory>

#include "base/oneshot.hpp"

namespace velquora::desktop {

namespace {

using platform::DialogResult;

// Runs `task` on the UI thread: at once when already there.
void on_ui_thread(shell::App& app, std::function<void()> task)
{
    // Running in place keeps the waiting forms usable on the UI thread: a posted task could not
    // run while that same thread is blocked in receive().
    if (app.toolkit().is_ui_thread())
        task();
    else
        app.post(std::move(task));
}

// The answer of a dialog as a value that can cross to the waiting thread.
template <typename T, typename Show> T wait_for(Show show, T if_lost)
{
    auto [sender, receiver] = base::oneshot::channel<T>();
    // std::function needs a copyable callable; the sender is shared by the one call.
    // Only the callback holds it: when the callback is dropped unrun (the loop has
    // ended), the receiver learns so instead of waiting forever.
    auto shared = std::make_shared<base::oneshot::Sender<T>>(std::move(sender));
    // Moved, not copied: a reference left in this frame would keep the channel open, and a dropped
    // callback would go unnoticed by receive().
    show([shared = std::move(shared)](T answer) { shared->send(std::move(answer)); });
    auto answer = receiver.receive();
    return answer ? std::move(*answer) : std::move(if_lost);
}

}  // namespace

platform::DialogRequest message_request(std::string_view product_name, std::string message)
{
    platform::DialogRequest request;
    request.message = std::move(message);
    request.title = std::string(product_name);
    return request;
}

platform::DialogRequest message_request(const settings::Record& record, std::string message)
{
    return message_request(record.package().name, std::move(message));
}

std::optional<std::string> affirmative_caption(const platform::DialogButtonSet& buttons)
{
    namespace b = platform::dialog_buttons;
    if (const auto* set = std::get_if<b::OkCustom>(&buttons))
        return set->ok;
    if (const auto* set = std::get_if<b::OkCancelCustom>(&buttons))
        return set->ok;
    if (const auto* set = std::get_if<b::YesNoCancelCustom>(&buttons))
        return set->yes;
    return std::nullopt;
}

bool is_confirmation(const platform::DialogButtonSet& buttons, const DialogResult& result)
{
    switch (result.kind) {
    case DialogResult::Kind::ok:
    case DialogResult::Kind::yes:
        return true;
    case DialogResult::Kind::custom: {
        // With OkCancelCustom "Save" and "Discard", the caption "Save" gives true and "Discard"
        // false. The comparison is by text, so two buttons with equal captions could not be told
        // apart.
        const auto affirmative = affirmative_caption(buttons);
        return result.caption == affirmative.value_or("Ok");
    }
    case DialogResult::Kind::no:
    case DialogResult::Kind::cancel:
        break;
    }
    return false;
}

void show_message(shell::App& app, platform::DialogRequest request,
                  std::function<void(platform::DialogResult)> done)
{
    // The task may run after this function has returned, so `app` must outlive it, while request
    // and done are owned by the task. Moving `done` out makes it good for one run.
    on_ui_thread(app, [&app, request = std::move(request), done = std::move(done)]() mutable {
        const auto parent = request.parent_window.empty() ? nullptr : app.window(request.parent_window);
        app.toolkit().show_message_dialog(request, parent, std::move(done));
    });
}

void show_and_notify(shell::App& app, platform::DialogRequest request, std::function<void(bool)> done)
{
    // Taken before showing: the request is consumed by the dialog.
    auto buttons = request.buttons;
    show_message(app, std::move(request),
                 [buttons = std::move(buttons), done = std::move(done)](const DialogResult& result) {
                     // A caption has a meaning only against the button set it came from, which is
                     // why the set travels with the callback.
                     done(is_confirmation(buttons, result));
                 });
}

platform::DialogResult show_and_wait(shell::App& app, platform::DialogRequest request)
{
    // Capturing by reference works because wait_for() calls this lambda once, before it returns.
    // The last argument is the answer when the callback is dropped.
    return wait_for<DialogResult>(
        [&](std::function<void(DialogResult)> send) {
            show_message(app, std::move(request), std::move(send));
        },
        DialogResult{DialogResult::Kind::cancel, {}});
}

bool show_and_confirm(shell::App& app, platform::DialogRequest request)
{
    // A question that can no longer be answered counts as refused.
    return wait_for<bool>(
        [&](std::function<void(bool)> send) { show_and_notify(app, std::move(request), std::move(send)); },
        false);
}

void show_file_dialog(shell::App& app, platform::FileDialogRequest request,
                      std::function<void(platform::FileDialogResult)> done)
{
    on_ui_thread(app, [&app, request = std::move(request), done = std::move(done)]() mutable {
        const auto parent = request.parent_window.empty() ? nullptr : app.window(request.parent_window);
        app.toolkit().show_file_dialog(request, parent, std::move(done));
    });
}

platform::FileDialogResult pick_and_wait(shell::App& app, platform::FileDialogRequest request)
{
    // The empty fallback reads the same as a cancelled picker.
    return wait_for<platform::FileDialogResult>(
        [&](std::function<void(platform::FileDialogResult)> send) {
            show_file_dialog(app, std::move(request), std::move(send));
        },
        {});
}

}  // namespace velquora::desktop
