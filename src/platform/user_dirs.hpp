#pragma once
// The current user's standard folders, as the platform names them: the XDG base
// and user folders on Linux, the known folders on Windows. Any thread.

#include <string_view>

#include "base/error.hpp"
#include "base/path.hpp"

namespace velquora::platform {

enum class UserDir {
    audio,
    cache,
    config,
    data,
    local_data,
    document,
    download,
    picture,
    public_share,
    video,
    temp,
    desktop,
    font,
    home,
    runtime,
    template_files,
    executable,
};

// A short name for messages ("audio", "local data", ...).
std::string_view user_dir_name(UserDir dir);

// The folder, or an error when this platform or this user has none of that kind
// (text: no_user_dir_text with the name).
base::Result<base::Path> user_dir(UserDir dir);

inline constexpr std::string_view no_user_dir_text = "no {} folder is known for this user";

}  // namespace velquora::platform
