/*
 * Gives each folder kind a short, fixed name for use in messages. The views point at string
 * literals, so they stay valid for the whole run.
 */
#include "platform/user_dirs.hpp"

namespace velquora::platform {

std::string_view user_dir_name(UserDir dir)
{
    // With no default label, compilers that check switches over enums can report an enumerator
    // added without a name.
    switch (dir) {
    case UserDir::audio:
        return "audio";
    case UserDir::cache:
        return "cache";
    case UserDir::config:
        return "config";
    case UserDir::data:
        return "data";
    case UserDir::local_data:
        return "local data";
    case UserDir::document:
        return "document";
    case UserDir::download:
        return "download";
    case UserDir::picture:
        return "picture";
    case UserDir::public_share:
        return "public";
    case UserDir::video:
        return "video";
    case UserDir::temp:
        return "temporary";
    case UserDir::desktop:
        return "desktop";
    case UserDir::font:
        return "font";
    case UserDir::home:
        return "home";
    case UserDir::runtime:
        return "runtime";
    case UserDir::template_files:
        return "template";
    case UserDir::executable:
        return "executable";
    }
    // Reached only by a value that is none of the enumerators, such as a cast integer.
    return "unknown";
}

}  // namespace velquora::platform
