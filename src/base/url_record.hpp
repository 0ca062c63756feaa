#pragma once
// Internal to the URL module: the URL as separate components, which the parser works on
// and the serialiser turns into a Url.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/url.hpp"

namespace velquora::base {

struct UrlRecord {
    std::string scheme;
    std::string username;
    std::string password;
    std::optional<std::string> host;  // serialised host; "" is the empty host
    std::optional<std::uint16_t> port;
    bool opaque_path = false;
    std::string opaque;                 // the path when opaque_path
    std::vector<std::string> segments;  // the path otherwise
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    bool special() const;
};

// The basic URL parser over prepared input (trimmed, tabs and newlines removed).
Result<UrlRecord> parse_url_record(std::string_view input, const UrlRecord* base);
// Replaces the path as the pathname setter does (path start state with state override).
void reparse_path(UrlRecord& url, std::string_view input);

std::optional<std::uint16_t> default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);

struct UrlAccess {
    static Url serialise(const UrlRecord& record);
    static UrlRecord record(const Url& url);
};

}  // namespace velquora::base
