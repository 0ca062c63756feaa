/*
 * Opens URLs and paths, and reveals items in the file manager, on behalf of pages. For an open
 * command, the scopes granted to the calling webview are collected and scope_allows() decides on
 * the text and the requested program; only an accepted request reaches the task that launches it.
 * For a reveal command, the task itself sorts the paths by folder with reveal_groups() and shows
 * the groups. Each handled command resolves its resolver once, with null on success.
 */
#include "desktop/opener.hpp"

#include <map>

#include "base/file_system.hpp"
#include "base/glob.hpp"
#include "base/text_format.hpp"
#include "bridge/bridge.hpp"

namespace velquora::desktop {

extern const std::string_view opener_api_js;
extern const std::string_view open_links_js;

namespace {

using bridge::CommandContext;
using bridge::InvokeRequest;
using bridge::InvokeResponse;
using bridge::Resolver;

// Decides whether an entry covers the requested program. Without "app" it covers only the default
// handler, so asking for "editor" does not match. With true it covers every program and the
// default, with false none, and with a name exactly that program.
bool rule_accepts(const nlohmann::json& entry, const std::optional<std::string>& with)
{
    const auto rule = entry.find("app");
    if (rule == entry.end() || rule->is_null())
        return !with;
    if (rule->is_boolean())
        return rule->get<bool>();
    // A named program does not cover a request for the default handler.
    if (rule->is_string())
        return with && *with == rule->get<std::string>();
    return false;
}

bool entry_matches(const nlohmann::json& entry, OpenTarget target, std::string_view text,
                   const std::optional<std::string>& with)
{
    if (!entry.is_object())
        return false;
    // The key ties an entry to one kind of target: an entry with only "url" never matches a path.
    const auto pattern = entry.find(target == OpenTarget::url ? "url" : "path");
    if (pattern == entry.end() || !pattern->is_string())
        return false;
    return base::glob_match(pattern->get<std::string>(), text) && rule_accepts(entry, with);
}

// The leading space lets the result be appended directly: "editor" gives " with editor", and no
// program gives nothing.
std::string with_suffix(const std::optional<std::string>& with)
{
    return with ? base::format(" with {}", *with) : std::string();
}

class OpenerPlugin final : public bridge::CommandPlugin {
  public:
    [[nodiscard]] std::string_view name() const override { return "opener"; }

    bool handle(CommandContext& context, std::string_view command, InvokeRequest& request,
                Resolver& resolver) override
    {
        if (command == "open_url" || command == "open_path") {
            open(context, command, request, resolver);
            return true;
        }
        if (command == "reveal_item_in_dir") {
            reveal(context, request, resolver);
            return true;
        }
        return false;
    }

    [[nodiscard]] std::string_view page_script() const override { return open_links_js; }
    [[nodiscard]] std::string_view api_script() const override { return opener_api_js; }

  private:
    static void open(CommandContext& context, std::string_view command, const InvokeRequest& request,
                     Resolver& resolver)
    {
        const bool url = command == "open_url";
        auto text = bridge::argument<std::string>(request, command, url ? "url" : "path");
        auto with = bridge::optional_argument<std::string>(request, command, "with");
        // When both arguments are bad, the error of the main one is reported.
        if (!text || !with) {
            std::move(resolver).resolve(InvokeResponse::error(!text ? text.error() : with.error()));
            return;
        }
        const auto bridge_state = context.app.state<bridge::Bridge>();
        std::vector<const settings::Scope*> scopes;
        // Without bridge state the scope list stays empty, and scope_allows() then refuses the
        // request.
        if (bridge_state) {
            const auto& access = bridge_state->access();
            // Grants depend on the window, the webview and the origin, so the same target can be
            // open to one page and refused to another.
            const auto grants = access.authorise(request.command, request.target.window_label,
                                                 request.target.webview_label, request.origin);
            scopes = access.scopes_for(request.command, grants);
        }
        if (!scope_allows(scopes, url ? OpenTarget::url : OpenTarget::path, *text, *with)) {
            std::move(resolver).resolve(InvokeResponse::error(url ? url_refused_text(*text, *with)
                                                                  : path_refused_text(*text, *with)));
            return;
        }
        // Checked as sent; only then is the in-program browser the default handler.
        auto program = *with;
        // An entry without "app" therefore refuses this name, even though the default handler
        // would do the opening.
        if (program == in_app_browser)
            program.reset();
        context.app.tasks().spawn([text = std::move(*text), program = std::move(program),
                                   resolver = std::move(resolver)]() mutable {
            auto opened = program ? open_with_program(*program, text) : open_with_default(text);
            std::move(resolver).resolve(opened
                                            ? base::Result<nlohmann::json>(nullptr)
                                            : base::Result<nlohmann::json>(std::unexpected(opened.error())));
        });
    }

    static void reveal(CommandContext& context, const InvokeRequest& request, Resolver& resolver)
    {
        auto paths = bridge::argument<std::vector<std::string>>(request, "reveal_item_in_dir", "paths");
        if (!paths) {
            std::move(resolver).resolve(InvokeResponse::error(paths.error()));
            return;
        }
        // Resolving paths touches the file system, so the grouping is done in the task as well.
        context.app.tasks().spawn([paths = std::move(*paths), resolver = std::move(resolver)]() mutable {
            // One path that fails to resolve fails the whole request, and nothing is revealed.
            auto groups = reveal_groups(paths);
            base::Result<void> shown =
                groups ? reveal_in_file_manager(*groups) : std::unexpected(groups.error());
            std::move(resolver).resolve(shown ? base::Result<nlohmann::json>(nullptr)
                                              : base::Result<nlohmann::json>(std::unexpected(shown.error())));
        });
    }
};

}  // namespace

bool scope_allows(std::span<const settings::Scope* const> scopes, OpenTarget target, std::string_view text,
                  const std::optional<std::string>& with)
{
    for (const auto* scope : scopes)
        for (const auto& entry : scope->deny)
            if (entry_matches(entry, target, text, with))
                return false;
    for (const auto* scope : scopes)
        for (const auto& entry : scope->allow)
            if (entry_matches(entry, target, text, with))
                return true;
    // A target that no entry mentions is refused.
    return false;
}

std::string url_refused_text(std::string_view url, const std::optional<std::string>& with)
{
    return base::format("Not allowed to open url {}{}", url, with_suffix(with));
}

std::string path_refused_text(std::string_view path, const std::optional<std::string>& with)
{
    return base::format("Not allowed to open path {}{}", path, with_suffix(with));
}

// Groups keep the order in which their folders first appear: "/a/x", "/b/y", "/a/z" give "/a" with
// x and z, then "/b" with y. A path given twice is listed twice, and an empty input gives no
// groups.
base::Result<std::vector<RevealGroup>> reveal_groups(std::span<const std::string> paths)
{
    std::vector<RevealGroup> groups;
    std::map<base::Path, std::size_t> by_folder;
    for (const auto& text : paths) {
        // Resolved first, so that different spellings of one folder fall into the same group.
        auto path = base::canonical(base::Path(text));
        if (!path)
            return std::unexpected(path.error());
        // A root ("/", "C:\") is its own parent.
        auto folder = path->parent_path();
        if (folder == *path)
            return base::fail("Path doesn't have a parent: {}", path->utf8());
        // The map holds an index because growing `groups` can move its elements. The current size
        // is the index a new group will get; for a known folder try_emplace() keeps the earlier
        // index.
        const auto [found, added] = by_folder.try_emplace(folder, groups.size());
        if (added)
            groups.push_back({folder, {}});
        groups[found->second].items.push_back(std::move(*path));
    }
    return groups;
}

std::unique_ptr<bridge::CommandPlugin> make_opener_plugin()
{
    return std::make_unique<OpenerPlugin>();
}

}  // namespace velquora::desktop
