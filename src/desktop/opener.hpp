#pragma once
// The opener, plugin `opener`: hands URLs and files to the system's default
// programs and shows files selected in their folder. Pages reach it through the
// link-interception script (new-window and modified clicks on web, mail and
// telephone links) and the `opener` member of the page API; every URL or path is
// checked against the opener's scope in the access table first.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "base/path.hpp"
#include "bridge/invoke.hpp"
#include "settings/access.hpp"

namespace velquora::desktop {

// A "with" value that means the default handler here: there is no browser inside
// the program.
inline constexpr std::string_view in_app_browser = "inAppBrowser";

// Which scope member an entry is matched on.
enum class OpenTarget { url, path };

// Whether the scopes let `text` be opened, with the program `with` or the default
// handler. An entry is {"url"|"path": glob, "app": rule}: the rule absent means
// the default handler only, true any program or none, false never, a string that
// program only. Deny entries win; then some allow entry must match.
bool scope_allows(std::span<const settings::Scope* const> scopes, OpenTarget target, std::string_view text,
                  const std::optional<std::string>& with);

// The refusal texts.
std::string url_refused_text(std::string_view url, const std::optional<std::string>& with);
std::string path_refused_text(std::string_view path, const std::optional<std::string>& with);

// The folders to open, each with the items to select in it (given order kept);
// paths are made canonical first and must exist.
struct RevealGroup {
    base::Path folder;
    std::vector<base::Path> items;
};
base::Result<std::vector<RevealGroup>> reveal_groups(std::span<const std::string> paths);

// The platform half (opener_unix.cpp, opener_win32.cpp).
// The default handler of a URL or path.
base::Result<void> open_with_default(std::string_view target);
// `program` started directly with `target` as its one argument.
base::Result<void> open_with_program(std::string_view program, std::string_view target);
// The file manager showing each group's items selected in their folder.
base::Result<void> reveal_in_file_manager(std::span<const RevealGroup> groups);

std::unique_ptr<bridge::CommandPlugin> make_opener_plugin();

}  // namespace velquora::desktop
