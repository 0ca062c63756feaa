// A URL scheme's handler as XDG desktops find it: a desktop entry that declares the
// scheme's x-scheme-handler type, made the default in mimeapps.list. GKeyFile reads
// and writes both files, so their string escapes and other entries stay intact.

#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include <glib.h>

#include "base/text_format.hpp"
#include "desktop/program_path.hpp"
#include "desktop/url_scheme.hpp"
#include "desktop/xdg_dirs_unix.hpp"

namespace velquora::desktop {
namespace {

constexpr const char* entry_group = "Desktop Entry";
constexpr const char* defaults_group = "Default Applications";
constexpr const char* added_group = "Added Associations";

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

// Strings returned by g_key_file_get_string are allocated by GLib and must go back through g_free,
// not delete. A null result, which here means that the value could not be read, never reaches the
// deleter.
struct GFree {
    void operator()(void* memory) const { g_free(memory); }
};
using GText = std::unique_ptr<char, GFree>;

// Takes ownership of the error. The message is read before the error is freed, so callers must not
// use the pointer afterwards. Null is accepted and gives the fallback text.
base::Error glib_error(GError* error)
{
    base::Error result(error != nullptr ? error->message : "unknown error");
    if (error != nullptr)
        g_error_free(error);
    return result;
}

std::string mime_type(std::string_view scheme)
{
    return base::format("x-scheme-handler/{}", scheme);
}

std::string entry_id(std::string_view scheme, std::string_view identifier)
{
    return scheme_entry_name(scheme, identifier);
}

std::filesystem::path user_mimeapps()
{
    return xdg::config_home() / "mimeapps.list";
}

// An existing file loaded with its comments; a missing one gives an empty file.
base::Result<KeyFile> load(const std::filesystem::path& path, bool must_exist)
{
    KeyFile file(g_key_file_new());
    GError* error = nullptr;
    // Comments are kept because register_scheme and unregister_scheme write the loaded file back,
    // and the user's own notes in mimeapps.list would otherwise vanish.
    if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_KEEP_COMMENTS, &error)) {
        const bool missing =
            error != nullptr && error->domain == G_FILE_ERROR && error->code == G_FILE_ERROR_NOENT;
        // Only a file that does not exist is forgiven. A list that cannot be read or parsed stays
        // an error, so register_scheme stops instead of replacing the user's list with a nearly
        // empty one.
        if (missing && !must_exist) {
            g_error_free(error);
            return file;
        }
        return std::unexpected(glib_error(error));
    }
    return file;
}

base::Result<void> save(GKeyFile* file, const std::filesystem::path& path)
{
    std::error_code ignored;
    // The result can be ignored: if the folder could not be made, the save below fails and reports
    // why.
    std::filesystem::create_directories(path.parent_path(), ignored);
    GError* error = nullptr;
    if (!g_key_file_save_to_file(file, path.c_str(), &error))
        return std::unexpected(glib_error(error));
    return {};
}

// The desktop entry's text form of the program's command: the path quoted, with the
// characters the quoting reserves escaped, and '%' doubled as field codes require.
std::string quoted_exec_argument(std::string_view program)
{
    // Two escape levels meet here. This one belongs to the Exec quoting; GKeyFile adds the file's
    // own string escapes when the value is stored. For example /opt/a$b/50% becomes
    // "/opt/a\$b/50%%": the dollar gets a backslash before it, the percent sign a second one after
    // it.
    std::string quoted = "\"";
    for (const char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
        if (c == '%')
            quoted += '%';
    }
    quoted += '"';
    return quoted;
}

// Splits a semicolon-separated list, dropping empty items, so a final semicolon is optional.
// "a.desktop;;b.desktop;" gives two ids, a.desktop and b.desktop. The list must not be null;
// callers check the value first.
std::vector<std::string> split_ids(const char* list)
{
    std::vector<std::string> ids;
    std::string_view rest(list);
    while (!rest.empty()) {
        const auto semicolon = rest.find(';');
        if (const auto id = rest.substr(0, semicolon); !id.empty())
            ids.emplace_back(id);
        rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
    }
    return ids;
}

// The order of xdg::data_dirs decides which of several entries with the same id is used. A path
// that cannot be examined counts as not found, because the error_code form of the check does not
// throw, and the search moves on.
std::optional<std::filesystem::path> find_entry(const std::string& id)
{
    for (const auto& dir : xdg::data_dirs()) {
        auto path = dir / "applications" / id;
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error))
            return path;
    }
    return std::nullopt;
}

// The default handler's desktop entry: the first mimeapps.list that names an
// installed one wins, user files before system ones.
std::optional<std::filesystem::path> default_entry(const std::string& type)
{
    // Every list in a configuration folder comes before those in the data folders, and this order
    // alone sets the precedence.
    std::vector<std::filesystem::path> lists;
    for (const auto& dir : xdg::config_dirs())
        lists.push_back(dir / "mimeapps.list");
    for (const auto& dir : xdg::data_dirs())
        lists.push_back(dir / "applications" / "mimeapps.list");
    for (const auto& path : lists) {
        // A missing list and an unreadable one both come back as errors here and are skipped, so
        // one bad file does not hide the lists after it.
        auto file = load(path, true);
        if (!file)
            continue;
        GText value(g_key_file_get_string(file->get(), defaults_group, type.c_str(), nullptr));
        if (!value)
            continue;
        // An id whose entry is not installed is passed over, first for the next id in the same
        // value, then for the next list. With "gone.desktop;b.desktop;" and only b.desktop
        // present, the result is the path of b.desktop.
        for (const auto& id : split_ids(value.get()))
            if (auto entry = find_entry(id))
                return entry;
    }
    return std::nullopt;
}

// Removes `id` from the list value of `key`; the key goes when nothing is left.
void drop_id(GKeyFile* file, const char* group, const char* key, const std::string& id)
{
    // Every occurrence goes: dropping a from "a;b;a;" leaves "b;". A missing group or key gives
    // null and leaves the file as it was.
    GText value(g_key_file_get_string(file, group, key, nullptr));
    if (!value)
        return;
    std::string kept;
    for (const auto& item : split_ids(value.get()))
        if (item != id)
            kept += item + ";";
    if (kept.empty())
        g_key_file_remove_key(file, group, key, nullptr);
    else
        g_key_file_set_string(file, group, key, kept.c_str());
}

}  // namespace

// The field code stays outside the quotes, since the desktop entry format does not allow one
// inside a quoted argument. is_scheme_registered compares against this exact text, so a change of
// format makes earlier registrations read as not registered.
std::string scheme_command(std::string_view program)
{
    return quoted_exec_argument(program) + " %u";
}

base::Result<void> register_scheme(std::string_view scheme, std::string_view identifier)
{
    auto program = program_path();
    if (!program)
        return std::unexpected(program.error());
    const std::string id = entry_id(scheme, identifier);
    const std::string type = mime_type(scheme);

    KeyFile entry(g_key_file_new());
    const auto name = base::format("URL:{} protocol", identifier);
    g_key_file_set_string(entry.get(), entry_group, "Type", "Application");
    g_key_file_set_string(entry.get(), entry_group, "Name", name.c_str());
    g_key_file_set_string(entry.get(), entry_group, "Exec", scheme_command(*program).c_str());
    g_key_file_set_string(entry.get(), entry_group, "MimeType", (type + ";").c_str());
    g_key_file_set_boolean(entry.get(), entry_group, "NoDisplay", TRUE);
    g_key_file_set_boolean(entry.get(), entry_group, "Terminal", FALSE);
    // The entry is saved before mimeapps.list is touched. If this step fails, the list does not
    // yet name a desktop entry that was never written.
    if (auto saved = save(entry.get(), xdg::data_home() / "applications" / id); !saved)
        return saved;

    auto defaults = load(user_mimeapps(), false);
    if (!defaults)
        return std::unexpected(defaults.error());
    // Replaces the whole value for this type, so any earlier default is gone; the keys of other
    // types stay as loaded.
    g_key_file_set_string(defaults->get(), defaults_group, type.c_str(), (id + ";").c_str());
    // Listed first among the added associations too, as desktop settings panels do.
    drop_id(defaults->get(), added_group, type.c_str(), id);
    // Read after drop_id so that the id appears only once: "x;id;y;" becomes "x;y;" and then
    // "id;x;y;". When no other handler is left the key is gone, and the list is just "id;".
    GText added(g_key_file_get_string(defaults->get(), added_group, type.c_str(), nullptr));
    const std::string added_list = id + ";" + (added ? added.get() : "");
    g_key_file_set_string(defaults->get(), added_group, type.c_str(), added_list.c_str());
    return save(defaults->get(), user_mimeapps());
}

// The identifier plays no part: whatever the winning entry is called, its command decides. No
// handler at all is a plain false, while an entry without a readable Exec is an error.
base::Result<bool> is_scheme_registered(std::string_view scheme, std::string_view /*identifier*/)
{
    const auto entry = default_entry(mime_type(scheme));
    if (!entry)
        return false;
    auto file = load(*entry, true);
    if (!file)
        return std::unexpected(file.error());
    GError* error = nullptr;
    GText exec(g_key_file_get_string(file->get(), entry_group, "Exec", &error));
    if (!exec)
        return std::unexpected(glib_error(error));
    auto program = program_path();
    if (!program)
        return std::unexpected(program.error());
    // GKeyFile has already undone the file's string escapes, so the value compares directly with
    // the unescaped form that scheme_command builds.
    return std::string_view(exec.get()) == scheme_command(*program);
}

base::Result<void> unregister_scheme(std::string_view scheme, std::string_view identifier)
{
    // Only the user's own files: system-wide entries belong to the package manager.
    const std::string id = entry_id(scheme, identifier);
    const std::string type = mime_type(scheme);
    std::error_code error;
    // Removing a file that is not there sets no error, so unregistering twice, or without having
    // registered, succeeds.
    std::filesystem::remove(xdg::data_home() / "applications" / id, error);
    if (error)
        return base::fail("{}", error.message());
    if (!std::filesystem::exists(user_mimeapps(), error))
        return {};
    auto defaults = load(user_mimeapps(), true);
    if (!defaults)
        return std::unexpected(defaults.error());
    // Both groups are cleaned, because register_scheme writes the id to both. Other programs
    // listed for the same type keep their places.
    drop_id(defaults->get(), defaults_group, type.c_str(), id);
    drop_id(defaults->get(), added_group, type.c_str(), id);
    return save(defaults->get(), user_mimeapps());
}

}  // namespace velquora::desktop
