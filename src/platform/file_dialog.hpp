#pragma once
// A native file picker as a value: what it picks, where it starts and which file
// types it offers. The toolkit shows it; the answer is the chosen paths.

#include <string>
#include <vector>

namespace velquora::platform {

enum class FileDialogMode { open_file, open_files, save_file, pick_folder, pick_folders };

// One entry of the picker's file-type list: its label and extensions without the dot.
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

struct FileDialogRequest {
    FileDialogMode mode = FileDialogMode::open_file;
    std::string title;  // empty: the system's own
    std::vector<FileFilter> filters;
    // A folder to start in, or a file: its folder is opened and its name proposed
    // (saving) or selected. Empty: the system's choice.
    std::string default_path;
    bool can_create_directories = true;
    // The label of the window the picker is modal to; empty: no owner window.
    std::string parent_window;
};

// The chosen paths (UTF-8), in the order the system gives them; empty when the
// user cancelled.
using FileDialogResult = std::vector<std::string>;

}  // namespace velquora::platform
