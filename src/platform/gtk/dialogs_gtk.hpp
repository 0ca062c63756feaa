#pragma once
// Message dialogs and file pickers of the GTK backend. Private to src/platform/gtk/.

#include <gtk/gtk.h>

#include "platform/file_dialog.hpp"
#include "platform/message_dialog.hpp"

namespace velquora::platform::gtk {

// UI thread. Each runs its dialog modally (a nested main loop, so posted tasks keep
// running) and returns the answer once it is closed.
DialogResult run_message_dialog(const DialogRequest& request, GtkWindow* parent);
FileDialogResult run_file_dialog(const FileDialogRequest& request, GtkWindow* parent);

}  // namespace velquora::platform::gtk
