/*
 * Turns the generated access arrays into lookup maps, then answers which grants let a command
 * through and which scopes go with them. compiled() copies the arrays through fill() and scope(),
 * and gives up on the first scope entry that is not valid JSON. For a request, authorise() comes
 * first and its result is passed to scopes_for(). Both return pointers into the table's maps,
 * which are not changed after construction.
 */
#include "settings/access.hpp"

#include <algorithm>
#include <span>

#include "base/glob.hpp"
#include "settings/acl_data.hpp"

namespace velquora::settings {
namespace {

// The two kinds never cross: a local record ignores its URL pattern and refuses remote pages, and
// a remote record refuses local pages even if its pattern is "*".
bool context_matches(const ExecutionContext& context, const Origin& origin)
{
    if (context.local)
        return origin.is_local();
    return !origin.is_local() && base::glob_match(context.url_pattern, origin.url());
}

bool any_matches(const std::vector<std::string>& patterns, std::string_view label)
{
    return std::ranges::any_of(patterns, [&](const std::string& p) { return base::glob_match(p, label); });
}

std::vector<std::string> strings(std::span<const std::string_view> items)
{
    return {items.begin(), items.end()};
}

base::Result<std::vector<nlohmann::json>> json_values(std::span<const std::string_view> texts)
{
    std::vector<nlohmann::json> out;
    out.reserve(texts.size());
    for (std::string_view text : texts) {
        // The last argument turns exceptions off, so malformed text comes back as a discarded
        // value and can be reported as an ordinary error.
        auto value = nlohmann::json::parse(text, nullptr, false);
        if (value.is_discarded())
            return base::fail("invalid scope entry in the access table: {}", text);
        out.push_back(std::move(value));
    }
    return out;
}

base::Result<Scope> scope(std::span<const std::string_view> allow, std::span<const std::string_view> deny)
{
    auto a = json_values(allow);
    if (!a)
        return std::unexpected(a.error());
    auto d = json_values(deny);
    if (!d)
        return std::unexpected(d.error());
    return Scope{std::move(*a), std::move(*d)};
}

void fill(GrantTable& table, std::span<const detail::GeneratedGrant> grants)
{
    for (const auto& g : grants) {
        GrantRecord record{
            {g.local, std::string(g.url_pattern)}, strings(g.windows), strings(g.webviews), {}};
        if (g.scope != 0)
            record.scope = g.scope;
        // Records of one command are appended in generated order, which authorise() and then
        // scopes_for() preserve.
        table[std::string(g.command)].push_back(std::move(record));
    }
}

}  // namespace

// The result is a view into `command`, so it must not outlive that text.
std::string_view plugin_of(std::string_view command)
{
    constexpr std::string_view prefix = "plugin:";
    if (!command.starts_with(prefix))
        return {};
    command.remove_prefix(prefix.size());
    // Without a '|', find() gives npos and substr() takes the rest, so "plugin:dialog" also yields
    // "dialog".
    return command.substr(0, command.find('|'));
}

base::Result<AccessTable> AccessTable::compiled()
{
    const auto& acl = detail::generated_acl();
    Content content;
    fill(content.allowed, acl.allowed);
    fill(content.denied, acl.denied);
    for (const auto& s : acl.scopes) {
        auto parsed = scope(s.allow, s.deny);
        if (!parsed)
            return std::unexpected(parsed.error());
        // emplace() keeps the first scope if an id occurs twice.
        content.command_scopes.emplace(s.id, std::move(*parsed));
    }
    for (const auto& s : acl.global_scopes) {
        auto parsed = scope(s.allow, s.deny);
        if (!parsed)
            return std::unexpected(parsed.error());
        content.global_scopes.emplace(std::string(s.plugin), std::move(*parsed));
    }
    content.app_manifest = acl.app_manifest;
    return AccessTable(std::move(content));
}

Grants AccessTable::authorise(std::string_view command, std::string_view window_label,
                              std::string_view webview_label, const Origin& origin) const
{
    // A denied record counts by its context alone. Its window and web view patterns are not
    // consulted, so one match refuses the command in every window.
    if (auto denied = content_.denied.find(command); denied != content_.denied.end()) {
        for (const auto& record : denied->second)
            if (context_matches(record.context, origin))
                return {};
    }
    auto allowed = content_.allowed.find(command);
    if (allowed == content_.allowed.end())
        return {};
    Grants kept;
    for (const auto& record : allowed->second) {
        if (!context_matches(record.context, origin))
            continue;
        // Either list is enough: a record with windows {"main"} and no webviews covers each web
        // view in that window. With both lists empty it grants nothing.
        if (any_matches(record.webviews, webview_label) || any_matches(record.windows, window_label))
            kept.push_back(&record);
    }
    return kept;
}

const Scope* AccessTable::command_scope(std::uint64_t id) const
{
    auto it = content_.command_scopes.find(id);
    return it == content_.command_scopes.end() ? nullptr : &it->second;
}

const Scope* AccessTable::global_scope(std::string_view plugin) const
{
    auto it = content_.global_scopes.find(plugin);
    return it == content_.global_scopes.end() ? nullptr : &it->second;
}

std::vector<const Scope*> AccessTable::scopes_for(std::string_view command, const Grants& grants) const
{
    std::vector<const Scope*> out;
    for (const GrantRecord* record : grants) {
        if (!record->scope)
            continue;
        const Scope* s = command_scope(*record->scope);
        // Each id has one map node, so comparing addresses removes repeats: grants with scopes 7,
        // 3, 7 give 7, 3. An id without an entry adds nothing.
        if (s && std::ranges::find(out, s) == out.end())
            out.push_back(s);
    }
    // No duplicate check is needed here, because global scopes live in a separate map from command
    // scopes.
    if (const Scope* global = global_scope(plugin_of(command)))
        out.push_back(global);
    return out;
}

}  // namespace velquora::settings
