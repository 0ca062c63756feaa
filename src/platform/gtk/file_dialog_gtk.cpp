// File pickers as GtkFileChooserNative: the desktop portal's picker where one runs,
// GTK's own otherwise.

#include <filesystem>
#include <system_error>

#include "platform/gtk/dialogs_gtk.hpp"

namespace velquora::platform::gtk {

namespace {

// Folder modes share one GTK action, as the file-opening modes do; whether several entries may be
// chosen is set apart from it, in run_file_dialog. The opening modes leave the switch by break and
// reach the last return.
GtkFileChooserAction action_of(FileDialogMode mode)
{
    switch (mode) {
    case FileDialogMode::save_file:
        return GTK_FILE_CHOOSER_ACTION_SAVE;
    case FileDialogMode::pick_folder:
    case FileDialogMode::pick_folders:
        return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    case FileDialogMode::open_file:
    case FileDialogMode::open_files:
        break;
    }
    return GTK_FILE_CHOOSER_ACTION_OPEN;
}

// Extensions match in any letter case, as on Windows: "png" also takes "x.PNG".
std::string any_case_pattern(std::string_view extension)
{
    // The pattern is a glob, so each letter becomes a two-character set: "mp3" gives
    // "*.[mM][pP]3". A character without case, such as the digit, has equal lower and upper forms
    // and is added as it is.
    std::string pattern = "*.";
    for (const char c : extension) {
        const char lower = g_ascii_tolower(c);
        const char upper = g_ascii_toupper(c);
        if (lower == upper) {
            pattern += c;
        } else {
            pattern.append({'[', lower, upper, ']'});
        }
    }
    return pattern;
}

// Tries the path as a folder first, then as a file in a folder. For saving, "/tmp/out/report.txt"
// opens /tmp/out and proposes "report.txt"; a bare "report.txt" has no parent, so only the name is
// proposed.
void start_at(GtkFileChooser* chooser, const FileDialogRequest& request)
{
    if (request.default_path.empty()) {
        return;
    }
    const std::filesystem::path path(request.default_path);
    // The overloads that take an error code return false for a path that cannot be examined, where
    // the others would throw; the code itself is not read.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        gtk_file_chooser_set_current_folder(chooser, path.c_str());
        return;
    }
    if (path.has_parent_path() && std::filesystem::is_directory(path.parent_path(), error)) {
        gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
    }
    if (request.mode == FileDialogMode::save_file) {
        gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
    } else if (std::filesystem::exists(path, error)) {
        // Only a file that exists can be selected, while a name to save under may be new.
        gtk_file_chooser_set_filename(chooser, path.c_str());
    }
}

}  // namespace

FileDialogResult run_file_dialog(const FileDialogRequest& request, GtkWindow* parent)
{
    const bool saving = request.mode == FileDialogMode::save_file;
    // A null title and null button labels leave the wording to GTK.
    GtkFileChooserNative* native =
        gtk_file_chooser_native_new(request.title.empty() ? nullptr : request.title.c_str(), parent,
                                    action_of(request.mode), nullptr, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(native);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    gtk_file_chooser_set_select_multiple(chooser, request.mode == FileDialogMode::open_files ||
                                                      request.mode == FileDialogMode::pick_folders);
    gtk_file_chooser_set_create_folders(chooser, request.can_create_directories ? TRUE : FALSE);
    // Never overwrite a file without asking.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, saving ? TRUE : FALSE);
    for (const auto& entry : request.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, entry.name.c_str());
        // The patterns of one filter are alternatives: a file matching one of them is listed.
        for (const auto& extension : entry.extensions) {
            gtk_file_filter_add_pattern(filter, any_case_pattern(extension).c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);  // takes the filter
    }
    start_at(chooser, request);

    FileDialogResult chosen;
    // Blocks in a nested main loop until the picker closes. Every other response, such as
    // cancelling or closing it, leaves the result empty.
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(native)) == GTK_RESPONSE_ACCEPT) {
        GSList* names = gtk_file_chooser_get_filenames(chooser);
        // The caller owns both the names and the list. Each name is freed once copied;
        // g_slist_free then releases only the list's nodes.
        for (GSList* item = names; item != nullptr; item = item->next) {
            auto* name = static_cast<gchar*>(item->data);
            chosen.emplace_back(name);
            g_free(name);
        }
        g_slist_free(names);
    }
    // A native chooser is a plain object rather than a widget, so dropping the reference from its
    // creation is what releases it.
    g_object_unref(native);
    return chosen;
}

}  // namespace velquora::platform::gtk
