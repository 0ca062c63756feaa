/*
 * Keeps a URL as one serialised string plus offsets that mark its parts, so the getters cut
 * substrings instead of parsing again. Parsing prepares the text, builds a record of separate
 * parts and serialises it into that string. The setters go the same way round: they turn the URL
 * back into a record, change one part and serialise the whole again, which renews all the offsets.
 * The serialiser and the getters must therefore agree on which delimiters each offset includes.
 */
#include "base/url.hpp"

#include "base/percent.hpp"
#include "base/text_format.hpp"
#include "base/url_percent.hpp"
#include "base/url_record.hpp"

namespace velquora::base {

using namespace url_detail;

namespace {

// Input as the parser sees it: ill-formed UTF-8 repaired, ASCII tabs and newlines removed
// and, for a whole URL, leading and trailing C0 controls and spaces trimmed.
std::string prepare_input(std::string_view input, bool trim)
{
    if (trim) {
        while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) {
            input.remove_prefix(1);
        }
        while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) {
            input.remove_suffix(1);
        }
    }
    // Repair comes before removal. The other way round, deleting a tab between two stray bytes
    // could join them into a valid character.
    std::string out = utf8_replace_invalid(input);
    std::erase_if(out, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
    return out;
}

auto u32(std::size_t n)
{
    return static_cast<std::uint32_t>(n);
}

}  // namespace

Url UrlAccess::serialise(const UrlRecord& r)
{
    Url url;
    auto& s = url.href_;
    auto& l = url.layout_;
    s = r.scheme;
    l.scheme_end = u32(s.size());
    s += ':';
    l.has_host = r.host.has_value();
    if (r.host) {
        s += "//";
        s += r.username;
        l.username_end = u32(s.size());
        if (!r.password.empty()) {
            s += ':';
            s += r.password;
        }
        // Without a password this equals username_end, which is how password() tells that there is
        // none.
        l.password_end = u32(s.size());
        if (!r.username.empty() || !r.password.empty()) {
            s += '@';
        }
        l.host_begin = u32(s.size());
        s += *r.host;
        l.host_end = u32(s.size());
        if (r.port) {
            s += base::format(":{}", *r.port);
        }
    } else {
        // Equal offsets make the host and the password read as empty.
        l.username_end = l.password_end = l.host_begin = l.host_end = u32(s.size());
    }
    l.opaque_path = r.opaque_path;
    if (r.opaque_path) {
        l.path_begin = u32(s.size());
        s += r.opaque;
    } else {
        // Without a host, a path starting with an empty segment would read as an authority.
        if (!r.host && r.segments.size() > 1 && r.segments[0].empty()) {
            s += "/.";
        }
        // Set after the "/." above, so that prefix is not part of the path: pathname() leaves it
        // out, and record() drops it for serialise() to add again when needed.
        l.path_begin = u32(s.size());
        for (const auto& segment : r.segments) {
            s += '/';
            s += segment;
        }
    }
    // Without a query this is still where the path ends, so the path length can be computed either
    // way. fragment_begin works alike for the query.
    l.query_begin = u32(s.size());
    l.has_query = r.query.has_value();
    if (r.query) {
        s += '?';
        s += *r.query;
    }
    l.fragment_begin = u32(s.size());
    l.has_fragment = r.fragment.has_value();
    if (r.fragment) {
        s += '#';
        s += *r.fragment;
    }
    url.port_ = r.port;
    return url;
}

// The inverse of serialise(): cuts the string at the offsets and leaves the delimiters out.
UrlRecord UrlAccess::record(const Url& url)
{
    const auto& l = url.layout_;
    std::string_view s = url.href_;
    UrlRecord r;
    r.scheme = std::string(s.substr(0, l.scheme_end));
    if (l.has_host) {
        r.username = url.username();
        r.password = url.password();
        r.host = std::string(s.substr(l.host_begin, l.host_end - l.host_begin));
    }
    r.port = url.port_;
    r.opaque_path = l.opaque_path;
    auto path = s.substr(l.path_begin, l.query_begin - l.path_begin);
    if (l.opaque_path) {
        r.opaque = std::string(path);
    } else {
        // "/a/b" gives "a" and "b", "/a/" gives "a" and an empty segment, and "/" gives one empty
        // segment. An empty path gives none, so serialising again restores the same slashes.
        while (!path.empty()) {
            path.remove_prefix(1);  // the '/' before each segment
            auto slash = path.find('/');
            r.segments.emplace_back(path.substr(0, slash));
            path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash);
        }
    }
    // The flag is needed because a bare '?' and a missing query both give empty text; it keeps the
    // '?' when the record is serialised again.
    if (l.has_query) {
        r.query = std::string(s.substr(l.query_begin + 1, l.fragment_begin - l.query_begin - 1));
    }
    if (l.has_fragment) {
        r.fragment = std::string(s.substr(l.fragment_begin + 1));
    }
    return r;
}

Result<Url> Url::parse(std::string_view input, const Url* base)
{
    // Offsets are 32-bit and percent-encoding can triple the text.
    if (input.size() > 0x3FFFFFFF) {
        return fail("invalid URL: too long");
    }
    std::optional<UrlRecord> base_record;
    if (base != nullptr) {
        base_record = UrlAccess::record(*base);
    }
    auto record = parse_url_record(prepare_input(input, true), base_record ? &*base_record : nullptr);
    if (!record) {
        return std::unexpected(record.error());
    }
    return UrlAccess::serialise(*record);
}

std::string Url::protocol() const
{
    return href_.substr(0, layout_.scheme_end + 1);
}

// The view points into this URL's own string, so it must not be used after the URL is changed or
// destroyed.
std::string_view Url::scheme() const
{
    return std::string_view(href_).substr(0, layout_.scheme_end);
}

std::string Url::username() const
{
    if (!layout_.has_host) {
        return {};
    }
    // Skips the "://" that follows the scheme when there is a host.
    auto begin = layout_.scheme_end + 3;
    return href_.substr(begin, layout_.username_end - begin);
}

std::string Url::password() const
{
    if (layout_.password_end == layout_.username_end) {
        return {};
    }
    return href_.substr(layout_.username_end + 1, layout_.password_end - layout_.username_end - 1);
}

std::string Url::hostname() const
{
    return href_.substr(layout_.host_begin, layout_.host_end - layout_.host_begin);
}

std::string Url::host() const
{
    return port_ ? base::format("{}:{}", hostname(), *port_) : hostname();
}

std::string Url::port() const
{
    return port_ ? base::format("{}", *port_) : std::string();
}

std::optional<std::uint16_t> Url::port_or_default() const
{
    return port_ ? port_ : default_port(scheme());
}

std::string Url::pathname() const
{
    return href_.substr(layout_.path_begin, layout_.query_begin - layout_.path_begin);
}

std::string Url::search() const
{
    // The length includes the '?': 0 means no query and 1 an empty one, and both return an empty
    // string. hash() treats '#' the same way.
    auto length = layout_.fragment_begin - layout_.query_begin;
    return length <= 1 ? std::string() : href_.substr(layout_.query_begin, length);
}

std::string Url::hash() const
{
    auto length = href_.size() - layout_.fragment_begin;
    return length <= 1 ? std::string() : href_.substr(layout_.fragment_begin);
}

bool Url::is_special() const
{
    return is_special_scheme(scheme());
}

std::string Url::origin() const
{
    auto s = scheme();
    if (s == "blob") {
        // A blob URL's origin is that of the http(s) URL in its path.
        auto inner = Url::parse(pathname());
        // The inner scheme is http or https here, so the nested origin() call does not recurse
        // further.
        if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) {
            return inner->origin();
        }
        return "null";
    }
    if (s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp") {
        return base::format("{}://{}", s, host());
    }
    return "null";
}

void Url::set_pathname(std::string_view value)
{
    // An opaque path has no segments to replace, so the call leaves the URL as it is.
    if (layout_.opaque_path) {
        return;
    }
    auto r = UrlAccess::record(*this);
    // Not trimmed, unlike a whole URL: spaces at either end belong to the new path.
    reparse_path(r, prepare_input(value, false));
    *this = UrlAccess::serialise(r);
}

void Url::set_search(std::string_view value)
{
    auto r = UrlAccess::record(*this);
    // An empty value removes the query with its '?', whereas "?" alone leaves an empty query and
    // the '?' stays in the text. set_hash() makes the same distinction for '#'.
    if (value.empty()) {
        r.query.reset();
    } else {
        if (value.front() == '?') {
            value.remove_prefix(1);
        }
        auto v = prepare_input(value, false);
        r.query.emplace();
        // The set of characters to encode depends on whether the scheme is special, so the same
        // value can be stored differently in two URLs.
        percent_encode(*r.query, v, r.special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
    }
    *this = UrlAccess::serialise(r);
}

void Url::set_hash(std::string_view value)
{
    auto r = UrlAccess::record(*this);
    if (value.empty()) {
        r.fragment.reset();
    } else {
        if (value.front() == '#') {
            value.remove_prefix(1);
        }
        auto v = prepare_input(value, false);
        r.fragment.emplace();
        percent_encode(*r.fragment, v, EncodeSet::Fragment);
    }
    *this = UrlAccess::serialise(r);
}

}  // namespace velquora::base
