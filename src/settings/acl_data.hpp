#pragma once
// The shape of the access table that tools/resolve_acl.py generates from
// src/settings/acl; access.cpp turns it into the run-time table. Internal to
// this layer.

#include <cstdint>
#include <span>
#include <string_view>

namespace velquora::settings::detail {

struct GeneratedGrant {
    std::string_view command;  // full name, "plugin:<plugin>|<command>"
    bool local;                // local context, else remote with url_pattern
    std::string_view url_pattern;
    std::span<const std::string_view> windows;
    std::span<const std::string_view> webviews;
    std::uint64_t scope;  // 0: none
};

// Scope entries are JSON texts, parsed when the table is built.
struct GeneratedScope {
    std::uint64_t id;
    std::span<const std::string_view> allow;
    std::span<const std::string_view> deny;
};

struct GeneratedGlobalScope {
    std::string_view plugin;
    std::span<const std::string_view> allow;
    std::span<const std::string_view> deny;
};

struct GeneratedAcl {
    std::span<const GeneratedGrant> allowed;  // sorted by command, grant order kept
    std::span<const GeneratedGrant> denied;
    std::span<const GeneratedScope> scopes;
    std::span<const GeneratedGlobalScope> global_scopes;
    bool app_manifest;
};

const GeneratedAcl& generated_acl();

}  // namespace velquora::settings::detail
