#pragma once
// The access table: which plugin commands a page may invoke, from which origin, in
// which window and web view. Resolved at build time from src/settings/acl and
// immutable afterwards, so lookups need no lock.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace velquora::settings {

// Where a page comes from, as the bridge classifies it: local (the service's own
// scheme, host and port, the asset scheme, a custom scheme of the program), or
// remote with the page's URL.
class Origin {
  public:
    static Origin local() { return Origin(true, {}); }
    static Origin remote(std::string page_url) { return Origin(false, std::move(page_url)); }

    [[nodiscard]] bool is_local() const noexcept { return local_; }
    [[nodiscard]] const std::string& url() const noexcept { return url_; }

  private:
    Origin(bool local, std::string url) : local_(local), url_(std::move(url)) {}
    bool local_;
    std::string url_;
};

// Local pages, or remote pages whose whole URL matches the glob pattern `url_pattern`
// (base/glob.hpp), a simpler form than full URL patterns; this build grants no remote page.
struct ExecutionContext {
    bool local = true;
    std::string url_pattern;

    friend bool operator==(const ExecutionContext&, const ExecutionContext&) = default;
};

struct GrantRecord {
    ExecutionContext context;
    std::vector<std::string> windows;   // glob patterns of window labels
    std::vector<std::string> webviews;  // glob patterns of web view labels
    std::optional<std::uint64_t> scope;

    friend bool operator==(const GrantRecord&, const GrantRecord&) = default;
};

// Allowed and denied entries; what an entry means belongs to the plugin.
struct Scope {
    std::vector<nlohmann::json> allow;
    std::vector<nlohmann::json> deny;
};

using GrantTable = std::map<std::string, std::vector<GrantRecord>, std::less<>>;

// The records that let a request through, in table order; empty means refused. The
// pointers point into the table, which outlives every request.
using Grants = std::vector<const GrantRecord*>;

class AccessTable {
  public:
    struct Content {
        GrantTable allowed;
        GrantTable denied;
        std::map<std::uint64_t, Scope> command_scopes;
        std::map<std::string, Scope, std::less<>> global_scopes;
        bool app_manifest = false;
    };

    explicit AccessTable(Content content) : content_(std::move(content)) {}

    // The table compiled into the program.
    static base::Result<AccessTable> compiled();

    // Denied table first (a matching context refuses outright), then the allowed
    // records whose context matches the origin and whose window or web view
    // patterns match the labels.
    [[nodiscard]] Grants authorise(std::string_view command, std::string_view window_label,
                                   std::string_view webview_label, const Origin& origin) const;

    // Whether the build declared permissions for the application's own commands; when
    // false, bare command names are never checked.
    [[nodiscard]] bool has_app_manifest() const noexcept { return content_.app_manifest; }

    [[nodiscard]] const Scope* command_scope(std::uint64_t id) const;
    [[nodiscard]] const Scope* global_scope(std::string_view plugin) const;

    // The scopes that apply to a granted command: the command scopes named by its
    // grants, in order, then its plugin's global scope.
    [[nodiscard]] std::vector<const Scope*> scopes_for(std::string_view command, const Grants& grants) const;

    [[nodiscard]] const GrantTable& allowed() const noexcept { return content_.allowed; }
    [[nodiscard]] const GrantTable& denied() const noexcept { return content_.denied; }

  private:
    Content content_;
};

// "plugin:dialog|ask" -> "dialog"; empty for a bare command name.
std::string_view plugin_of(std::string_view command);

}  // namespace velquora::settings
