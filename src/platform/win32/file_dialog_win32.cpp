// File pickers through the common item dialogs: IFileOpenDialog for files and
// folders, IFileSaveDialog for saving. Runs on the UI thread, which is in a
// single-threaded apartment already.

#include <shobjidl.h>

#include "base/file_io.hpp"
#include "base/file_system.hpp"
#include "base/wide_text.hpp"
#include "platform/win32/dialogs_win32.hpp"
#include "platform/win32/webview2_com.hpp"

namespace velquora::platform::win32 {

namespace {

using webview2::Com;

// The shell allocates the name with the COM task allocator, so it is converted to UTF-8 and then
// freed here. An item without a file system path gives an empty string, which chosen_paths leaves
// out.
std::string path_of(IShellItem* item)
{
    PWSTR name = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &name)) || name == nullptr)
        return {};
    std::string path = base::to_utf8(name);
    ::CoTaskMemFree(name);
    return path;
}

// Points the dialog at a folder; a folder the shell cannot parse is left out.
void set_folder(IFileDialog* dialog, const std::wstring& path)
{
    Com<IShellItem> item;
    if (SUCCEEDED(::SHCreateItemFromParsingName(path.c_str(), nullptr, IID_IShellItem,
                                                reinterpret_cast<void**>(item.put()))))
        dialog->SetFolder(item.get());
}

// The filter texts the dialog points into while it runs.
struct FilterSpecs {
    // Entry i of names, patterns and specs belong together. The specs hold raw pointers into the
    // other two vectors, so neither may change once specs is filled.
    std::vector<std::wstring> names;
    std::vector<std::wstring> patterns;
    std::vector<COMDLG_FILTERSPEC> specs;
};

// Works in two passes because growing a vector can move its strings, and the characters of a short
// string move with it. Pointers are therefore taken only after the last name and pattern are in
// place.
void fill_filters(FilterSpecs& out, const std::vector<FileFilter>& filters)
{
    for (const auto& filter : filters) {
        std::wstring pattern;
        // Extensions are given without a dot: "png" and "jpg" become "*.png;*.jpg". A filter with
        // no extensions matches everything.
        for (const auto& extension : filter.extensions) {
            if (!pattern.empty())
                pattern += L';';
            pattern += L"*." + base::to_wide(extension);
        }
        out.names.push_back(base::to_wide(filter.name));
        out.patterns.push_back(pattern.empty() ? L"*.*" : pattern);
    }
    for (std::size_t i = 0; i < out.names.size(); ++i)
        out.specs.push_back({out.names[i].c_str(), out.patterns[i].c_str()});
}

// An existing folder is opened with no name filled in. Any other path is split: for
// "C:\docs\a.txt" the dialog starts in "C:\docs" with "a.txt" in the name box. Either half is
// skipped when empty.
void start_at(IFileDialog* dialog, const FileDialogRequest& request)
{
    if (request.default_path.empty())
        return;
    const base::Path path(request.default_path);
    base::Path folder;
    std::wstring name;
    if (base::is_folder(path)) {
        folder = path;
    } else {
        folder = path.parent_path();
        name = base::to_wide(path.filename().utf8());
    }
    if (!folder.empty())
        set_folder(dialog, base::to_wide(folder.utf8()));
    if (!name.empty())
        dialog->SetFileName(name.c_str());
}

// Reads the choice after Show has succeeded. A failure to fetch it gives an empty result, the same
// answer as a cancelled dialog.
FileDialogResult chosen_paths(IFileDialog* dialog, bool several)
{
    FileDialogResult paths;
    if (several) {
        Com<IShellItemArray> items;
        // The downcast holds because several is true only for open_files and pick_folders, and
        // both create an IFileOpenDialog.
        if (FAILED(static_cast<IFileOpenDialog*>(dialog)->GetResults(items.put())))
            return paths;
        DWORD count = 0;
        items->GetCount(&count);
        for (DWORD i = 0; i < count; ++i) {
            Com<IShellItem> item;
            // Items that cannot be fetched or have no path are dropped, so the result can be
            // shorter than the selection.
            if (SUCCEEDED(items->GetItemAt(i, item.put())))
                if (auto path = path_of(item.get()); !path.empty())
                    paths.push_back(std::move(path));
        }
        return paths;
    }
    Com<IShellItem> item;
    if (SUCCEEDED(dialog->GetResult(item.put())))
        if (auto path = path_of(item.get()); !path.empty())
            paths.push_back(std::move(path));
    return paths;
}

}  // namespace

// Blocks in Show until the user is done. Options, title, filters and starting place are all set
// before that call, and the result is read after it.
FileDialogResult run_file_dialog(const FileDialogRequest& request, HWND parent)
{
    const bool saving = request.mode == FileDialogMode::save_file;
    const bool folders =
        request.mode == FileDialogMode::pick_folder || request.mode == FileDialogMode::pick_folders;
    const bool several =
        request.mode == FileDialogMode::open_files || request.mode == FileDialogMode::pick_folders;

    // Both dialog interfaces derive from IFileDialog, so one pointer type serves for the shared
    // setup whichever class is created.
    Com<IFileDialog> dialog;
    const HRESULT made =
        saving ? ::CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog,
                                    reinterpret_cast<void**>(dialog.put()))
               : ::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                    reinterpret_cast<void**>(dialog.put()));
    if (FAILED(made) || dialog.get() == nullptr)
        return {};

    FILEOPENDIALOGOPTIONS options = 0;
    // The dialog's default options are read first so that the flags below add to them instead of
    // replacing them.
    dialog->GetOptions(&options);
    options |= FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR;
    if (folders)
        options |= FOS_PICKFOLDERS;
    if (several)
        options |= FOS_ALLOWMULTISELECT;
    if (saving)
        options |= FOS_OVERWRITEPROMPT;
    else
        options |= FOS_PATHMUSTEXIST;
    // A folder picker selects no file and a save may name a new one, so only opening files demands
    // that the file exists.
    if (!saving && !folders)
        options |= FOS_FILEMUSTEXIST;
    dialog->SetOptions(options);
    if (!request.title.empty()) {
        const std::wstring title = base::to_wide(request.title);
        dialog->SetTitle(title.c_str());
    }
    // Must stay alive until Show returns, since the specs point into it.
    FilterSpecs filters;
    fill_filters(filters, request.filters);
    if (!folders && !filters.specs.empty())
        dialog->SetFileTypes(static_cast<UINT>(filters.specs.size()), filters.specs.data());
    start_at(dialog.get(), request);

    // Cancelling answers HRESULT_FROM_WIN32(ERROR_CANCELLED); any failure is no choice.
    if (FAILED(dialog->Show(parent)))
        return {};
    return chosen_paths(dialog.get(), several);
}

}  // namespace velquora::platform::win32
