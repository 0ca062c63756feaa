#pragma once
// A parsed URL as the WHATWG URL Standard defines it: the web's own parsing rules, so that
// what this program compares, joins and shows matches what the web view does with the same text.
//
// A Url holds its serialisation (href) and the offsets of its components within it; every
// getter is a slice of that one string, in the form of the web's URL API.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace velquora::base {

// Whether hosts with non-ASCII labels can be converted on this system. When they
// cannot, the error is the one that parsing such a host fails with.
Result<void> international_domains_supported();

class Url {
  public:
    // Parses `input`, resolving it against `base` when one is given. Fails with
    // "invalid URL: {reason}".
    static Result<Url> parse(std::string_view input, const Url* base = nullptr);

    // Resolves `input` against this URL.
    Result<Url> join(std::string_view input) const { return parse(input, this); }

    std::string_view href() const { return href_; }
    std::string protocol() const;     // "https:"
    std::string_view scheme() const;  // "https"
    std::string username() const;
    std::string password() const;
    std::string host() const;      // hostname, with ":port" when a port is set
    std::string hostname() const;  // IPv6 addresses in brackets
    std::string port() const;      // "" when none (or the scheme's default, which is never kept)
    std::optional<std::uint16_t> port_number() const { return port_; }
    std::optional<std::uint16_t> port_or_default() const;
    std::string pathname() const;
    std::string search() const;  // "?query", or "" when the query is absent or empty
    std::string hash() const;    // "#fragment", or "" when the fragment is absent or empty
    std::string origin() const;  // ASCII serialisation; "null" for an opaque origin
    bool is_special() const;

    // Setters in the manner of the web's URL API; they never fail, an input that does
    // not apply leaves the URL as it was.
    void set_pathname(std::string_view value);
    void set_search(std::string_view value);
    void set_hash(std::string_view value);

    bool operator==(const Url& other) const { return href_ == other.href_; }

  private:
    friend struct UrlAccess;

    // Component layout within href_, filled by the serialiser.
    struct Layout {
        std::uint32_t scheme_end = 0;    // index of the ':' after the scheme
        std::uint32_t username_end = 0;  // username spans [scheme_end + 3, username_end)
        std::uint32_t password_end = 0;  // ":password" spans [username_end, password_end)
        std::uint32_t host_begin = 0;
        std::uint32_t host_end = 0;
        std::uint32_t path_begin = 0;
        std::uint32_t query_begin = 0;     // index of '?', or of the end of the path
        std::uint32_t fragment_begin = 0;  // index of '#', or href_.size()
        bool has_host = false;             // the URL has a host, possibly empty ("file:///")
        bool has_query = false;
        bool has_fragment = false;
        bool opaque_path = false;
    };

    std::string href_;
    Layout layout_;
    std::optional<std::uint16_t> port_;
};

}  // namespace velquora::base
