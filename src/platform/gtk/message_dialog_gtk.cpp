// The message dialog as a GtkMessageDialog: the system's buttons carry GTK's own
// responses and translated captions, custom buttons the shared custom identifiers.

#include "platform/gtk/dialogs_gtk.hpp"

namespace velquora::platform::gtk {

namespace {

GtkMessageType message_type(DialogKind kind)
{
    switch (kind) {
    case DialogKind::warning:
        return GTK_MESSAGE_WARNING;
    case DialogKind::error:
        return GTK_MESSAGE_ERROR;
    case DialogKind::information:
        break;
    }
    return GTK_MESSAGE_INFO;
}

// GTK's own captions, in the user's language from GTK's catalogue.
const char* gtk_caption(const char* text)
{
    return g_dgettext("gtk30", text);
}

void add_buttons(GtkDialog* dialog, const DialogButtonSet& buttons)
{
    if (std::holds_alternative<dialog_buttons::Ok>(buttons)) {
        gtk_dialog_add_button(dialog, gtk_caption("_OK"), GTK_RESPONSE_OK);
    } else if (std::holds_alternative<dialog_buttons::OkCancel>(buttons)) {
        gtk_dialog_add_button(dialog, gtk_caption("_OK"), GTK_RESPONSE_OK);
        gtk_dialog_add_button(dialog, gtk_caption("_Cancel"), GTK_RESPONSE_CANCEL);
    } else if (std::holds_alternative<dialog_buttons::YesNo>(buttons)) {
        gtk_dialog_add_button(dialog, gtk_caption("_Yes"), GTK_RESPONSE_YES);
        gtk_dialog_add_button(dialog, gtk_caption("_No"), GTK_RESPONSE_NO);
    } else if (std::holds_alternative<dialog_buttons::YesNoCancel>(buttons)) {
        gtk_dialog_add_button(dialog, gtk_caption("_Yes"), GTK_RESPONSE_YES);
        gtk_dialog_add_button(dialog, gtk_caption("_No"), GTK_RESPONSE_NO);
        gtk_dialog_add_button(dialog, gtk_caption("_Cancel"), GTK_RESPONSE_CANCEL);
    }
    for (const auto& button : custom_buttons(buttons)) {
        GtkWidget* widget = gtk_dialog_add_button(dialog, button.caption.c_str(), button.id);
        // A caller's caption is shown as written: an underscore is not a mnemonic.
        gtk_button_set_use_underline(GTK_BUTTON(widget), FALSE);
    }
}

DialogResult result_of(gint response, const DialogButtonSet& buttons)
{
    switch (response) {
    case GTK_RESPONSE_OK:
        return {DialogResult::Kind::ok, {}};
    case GTK_RESPONSE_YES:
        return {DialogResult::Kind::yes, {}};
    case GTK_RESPONSE_NO:
        return {DialogResult::Kind::no, {}};
    default:
        // Cancel, Escape and the close button (GTK_RESPONSE_DELETE_EVENT) end here too.
        return response >= 0 ? custom_result(buttons, response)
                             : DialogResult{DialogResult::Kind::cancel, {}};
    }
}

}  // namespace

DialogResult run_message_dialog(const DialogRequest& request, GtkWindow* parent)
{
    GtkWidget* widget = gtk_message_dialog_new(
        parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        message_type(request.kind), GTK_BUTTONS_NONE, "%s", request.message.c_str());
    auto* dialog = GTK_DIALOG(widget);
    gtk_window_set_title(GTK_WINDOW(widget), request.title.c_str());
    add_buttons(dialog, request.buttons);
    // Held across the run: the parent's destruction may destroy the dialog in it.
    g_object_ref(widget);
    const gint response = gtk_dialog_run(dialog);
    gtk_widget_destroy(widget);
    g_object_unref(widget);
    return result_of(response, request.buttons);
}

}  // namespace velquora::platform::gtk
