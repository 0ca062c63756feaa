// The user's folders through GLib, which reads the XDG base variables and the
// user-dirs.dirs file the same way the rest of the desktop does. GLib keeps what it
// read for the life of the process; the web view's data folder comes from the
// same calls, so the two always agree.

#include <glib.h>

#include <fmt/core.h>

#include "platform/user_dirs.hpp"

namespace velquora::platform {
namespace {

base::Result<base::Path> known(const char* path, UserDir dir)
{
    if (path == nullptr || path[0] == '\0')
        return base::fail(fmt::runtime(no_user_dir_text), user_dir_name(dir));
    return base::Path(path);
}

base::Result<base::Path> special(GUserDirectory which, UserDir dir)
{
    return known(g_get_user_special_dir(which), dir);
}

// Only absolute values of a variable count, as the XDG rules say.
const char* absolute_variable(const char* name)
{
    const char* value = g_getenv(name);
    return value != nullptr && value[0] == '/' ? value : nullptr;
}

}  // namespace

base::Result<base::Path> user_dir(UserDir dir)
{
    switch (dir) {
    case UserDir::audio:
        return special(G_USER_DIRECTORY_MUSIC, dir);
    case UserDir::cache:
        return known(g_get_user_cache_dir(), dir);
    case UserDir::config:
        return known(g_get_user_config_dir(), dir);
    case UserDir::data:
    case UserDir::local_data:
        return known(g_get_user_data_dir(), dir);
    case UserDir::document:
        return special(G_USER_DIRECTORY_DOCUMENTS, dir);
    case UserDir::download:
        return special(G_USER_DIRECTORY_DOWNLOAD, dir);
    case UserDir::picture:
        return special(G_USER_DIRECTORY_PICTURES, dir);
    case UserDir::public_share:
        return special(G_USER_DIRECTORY_PUBLIC_SHARE, dir);
    case UserDir::video:
        return special(G_USER_DIRECTORY_VIDEOS, dir);
    case UserDir::desktop:
        return special(G_USER_DIRECTORY_DESKTOP, dir);
    case UserDir::template_files:
        return special(G_USER_DIRECTORY_TEMPLATES, dir);
    case UserDir::temp:
        return known(g_get_tmp_dir(), dir);
    case UserDir::font:
        return base::Path(g_get_user_data_dir()) / "fonts";
    case UserDir::home:
        return known(g_get_home_dir(), dir);
    case UserDir::runtime:
        // GLib falls back to the cache folder; a runtime folder must not outlive the
        // session, so without the variable there is none.
        return known(absolute_variable("XDG_RUNTIME_DIR"), dir);
    case UserDir::executable:
        if (const char* bin = absolute_variable("XDG_BIN_HOME"))
            return base::Path(bin);
        return base::Path(g_get_home_dir()) / ".local" / "bin";
    }
    return base::fail(fmt::runtime(no_user_dir_text), user_dir_name(dir));
}

}  // namespace velquora::platform
