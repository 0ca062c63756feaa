// The basic URL parser of the WHATWG URL Standard, as a state machine over the bytes of
// well-formed UTF-8 input. Every non-ASCII byte is percent-encoded by every encode set, so
// working on bytes rather than code points gives the same result.

#include <string>
#include <string_view>

#include "base/url_host.hpp"
#include "base/url_percent.hpp"
#include "base/url_record.hpp"

namespace velquora::base {

using namespace url_detail;

namespace {

constexpr std::string_view kMissingHost = "invalid URL: missing host";

// Each state handles the byte at p_, or eof, and names the state for the next round. A state that
// only decides where to go steps p_ back so that its successor sees the same byte.
enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

// "C:" or "C|" (normalized: "C:" only).
bool is_drive_letter(std::string_view s, bool normalized = false)
{
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || (!normalized && s[1] == '|'));
}

// The letter must be a whole segment: "C:" and "C|/x" match, "C:x" does not.
bool starts_with_drive_letter(std::string_view s)
{
    if (s.size() < 2 || !is_drive_letter(s.substr(0, 2))) {
        return false;
    }
    return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

// Only `a` is lower-cased, so `b` must be given in lower case.
bool iequals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != b[i]) {
            return false;
        }
    }
    return true;
}

bool is_single_dot(std::string_view s)
{
    return s == "." || iequals(s, "%2e");
}

// An escaped dot counts as a dot, so "%2E%2e" climbs one level just as ".." does.
bool is_double_dot(std::string_view s)
{
    return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

void shorten_path(UrlRecord& url)
{
    if (url.scheme == "file" && url.segments.size() == 1 && is_drive_letter(url.segments[0], true)) {
        return;
    }
    if (!url.segments.empty()) {
        url.segments.pop_back();
    }
}

constexpr int eof = -1;

// Holds one parse: the cursor, the text collected for the current component and the record being
// filled. An instance serves for a single run, which moves the record out and leaves the cursor at
// the end.
class Parser {
  public:
    Parser(std::string_view input, const UrlRecord* base) : in_(input), base_(base) {}

    Result<UrlRecord> run(State state)
    {
        state_ = state;
        for (;; ++p_) {
            auto step = advance();
            if (!step) {
                return std::unexpected(step.error());
            }
            if (p_ >= static_cast<std::ptrdiff_t>(in_.size())) {
                break;
            }
        }
        return std::move(url_);
    }

    UrlRecord url_;
    // Set by reparse_path: the whole input is then path text, and '?' or '#' does not end it.
    bool path_override_ = false;

  private:
    int c() const
    {
        return p_ < static_cast<std::ptrdiff_t>(in_.size()) ? static_cast<unsigned char>(in_[p_]) : eof;
    }
    // The text after the current byte, while rest() includes that byte.
    std::string_view remaining() const
    {
        auto next = static_cast<std::size_t>(p_ + 1);
        return next < in_.size() ? in_.substr(next) : std::string_view{};
    }
    std::string_view rest() const
    {
        return static_cast<std::size_t>(p_) < in_.size() ? in_.substr(static_cast<std::size_t>(p_))
                                                         : std::string_view{};
    }
    // Depends on url_.scheme, so the scheme has to be stored before any test that uses special()
    // or is_slash().
    bool special() const { return url_.special(); }
    bool is_slash(int ch) const { return ch == '/' || (special() && ch == '\\'); }

    Result<void> advance();
    void path_step(int ch);

    std::string_view in_;
    const UrlRecord* base_;
    // Signed, because stepping back from the first byte gives -1 until the loop adds one.
    std::ptrdiff_t p_ = 0;
    State state_ = State::SchemeStart;
    // Text of the component being read. States clear it when they are done, except FileHost, which
    // can pass a drive letter on to Path.
    std::string buffer_;
    bool at_sign_seen_ = false;
    bool inside_brackets_ = false;
    // Set at the first ':' of the credentials; everything after it belongs to the password,
    // further colons included.
    bool password_token_seen_ = false;
};

// Collects one segment in buffer_ and, at a separator or the end, resolves it against the segments
// so far. For base path /a/b and input "../c", Relative has already dropped "b"; ".." then drops
// "a", and "c" leaves the path /c.
void Parser::path_step(int ch)
{
    if (ch == eof || is_slash(ch) || (!path_override_ && (ch == '?' || ch == '#'))) {
        bool slash = is_slash(ch);
        if (is_double_dot(buffer_)) {
            shorten_path(url_);
            // Dots at the very end name a directory, so an empty segment is added to keep the
            // trailing slash: "/a/.." becomes "/" and "/a/." becomes "/a/".
            if (!slash) {
                url_.segments.emplace_back();
            }
        } else if (is_single_dot(buffer_) && !slash) {
            url_.segments.emplace_back();
        } else if (!is_single_dot(buffer_)) {
            // Stores "C|" as "C:", the form that shorten_path and FileSlash look for. This applies
            // to the first segment of a file URL only.
            if (url_.scheme == "file" && url_.segments.empty() && is_drive_letter(buffer_)) {
                buffer_[1] = ':';
            }
            url_.segments.push_back(std::move(buffer_));
        }
        buffer_.clear();
        if (ch == '?') {
            url_.query.emplace();
            state_ = State::Query;
        } else if (ch == '#') {
            url_.fragment.emplace();
            state_ = State::Fragment;
        }
        return;
    }
    char byte = static_cast<char>(ch);
    percent_encode(buffer_, std::string_view(&byte, 1), EncodeSet::Path);
}

Result<void> Parser::advance()
{
    const int ch = c();
    switch (state_) {
    case State::SchemeStart:
        if (ch != eof && is_ascii_alpha(static_cast<char>(ch))) {
            buffer_ += ascii_lower(static_cast<char>(ch));
            state_ = State::Scheme;
        } else {
            state_ = State::NoScheme;
            --p_;
        }
        break;

    case State::Scheme:
        if (ch != eof && (is_ascii_alpha(static_cast<char>(ch)) || is_ascii_digit(static_cast<char>(ch)) ||
                          ch == '+' || ch == '-' || ch == '.')) {
            buffer_ += ascii_lower(static_cast<char>(ch));
        } else if (ch == ':') {
            url_.scheme = std::move(buffer_);
            buffer_.clear();
            if (url_.scheme == "file") {
                // File URLs go to their own states whether or not there is a base.
                state_ = State::File;
            } else if (special() && base_ != nullptr && base_->scheme == url_.scheme) {
                state_ = State::SpecialRelativeOrAuthority;
            } else if (special()) {
                state_ = State::SpecialAuthoritySlashes;
            } else if (remaining().starts_with('/')) {
                state_ = State::PathOrAuthority;
                // Skips the slash just looked at, so PathOrAuthority sees the byte after it.
                ++p_;
            } else {
                url_.opaque_path = true;
                state_ = State::OpaquePath;
            }
        } else {
            // No scheme after all, as in "path/x": forget the collected text and read again from
            // the first byte, which the loop's increment turns -1 into.
            buffer_.clear();
            state_ = State::NoScheme;
            p_ = -1;
        }
        break;

    case State::NoScheme:
        if (base_ == nullptr) {
            return fail("invalid URL: relative URL without a base");
        }
        // An opaque path has no segments to resolve against, so only a fragment can be applied to
        // such a base, as "#x" to "mailto:a".
        if (base_->opaque_path && ch != '#') {
            return fail("invalid URL: relative URL against a base without a hierarchical path");
        }
        if (base_->opaque_path) {
            url_.scheme = base_->scheme;
            url_.opaque_path = true;
            url_.opaque = base_->opaque;
            url_.query = base_->query;
            url_.fragment.emplace();
            state_ = State::Fragment;
        } else {
            state_ = base_->scheme == "file" ? State::File : State::Relative;
            --p_;
        }
        break;

    case State::SpecialRelativeOrAuthority:
        if (ch == '/' && remaining().starts_with('/')) {
            state_ = State::SpecialAuthorityIgnoreSlashes;
            ++p_;
        } else {
            state_ = State::Relative;
            --p_;
        }
        break;

    case State::PathOrAuthority:
        if (ch == '/') {
            state_ = State::Authority;
        } else {
            state_ = State::Path;
            --p_;
        }
        break;

    case State::Relative:
        // Reached only with a base: NoScheme and Scheme have both checked it. The scheme is set
        // before is_slash(), which accepts '\' for special schemes only.
        url_.scheme = base_->scheme;
        if (is_slash(ch)) {
            state_ = State::RelativeSlash;
        } else {
            url_.username = base_->username;
            url_.password = base_->password;
            url_.host = base_->host;
            url_.port = base_->port;
            url_.segments = base_->segments;
            url_.query = base_->query;
            // Replaces just the base's query and keeps its path; an empty input keeps the base's
            // query as well.
            if (ch == '?') {
                url_.query.emplace();
                state_ = State::Query;
            } else if (ch == '#') {
                url_.fragment.emplace();
                state_ = State::Fragment;
            } else if (ch != eof) {
                // A new path drops the base's query and its last segment: "c" against /a/b?q gives
                // /a/c.
                url_.query.reset();
                shorten_path(url_);
                state_ = State::Path;
                --p_;
            }
        }
        break;

    case State::RelativeSlash:
        if (special() && (ch == '/' || ch == '\\')) {
            state_ = State::SpecialAuthorityIgnoreSlashes;
        } else if (ch == '/') {
            state_ = State::Authority;
        } else {
            // A single slash, as in "/x", keeps the base's authority but none of its segments.
            url_.username = base_->username;
            url_.password = base_->password;
            url_.host = base_->host;
            url_.port = base_->port;
            state_ = State::Path;
            --p_;
        }
        break;

    case State::SpecialAuthoritySlashes:
        state_ = State::SpecialAuthorityIgnoreSlashes;
        if (ch == '/' && remaining().starts_with('/')) {
            ++p_;
        } else {
            --p_;
        }
        break;

    case State::SpecialAuthorityIgnoreSlashes:
        if (ch != '/' && ch != '\\') {
            state_ = State::Authority;
            --p_;
        }
        break;

    case State::Authority:
        if (ch == '@') {
            // An earlier '@' turned out to be part of the credentials, so it goes back in encoded
            // form. For "a@b@h" the username becomes "a%40b" and the host is h.
            if (at_sign_seen_) {
                buffer_.insert(0, "%40");
            }
            at_sign_seen_ = true;
            for (char b : buffer_) {
                if (b == ':' && !password_token_seen_) {
                    password_token_seen_ = true;
                    continue;
                }
                percent_encode(password_token_seen_ ? url_.password : url_.username, std::string_view(&b, 1),
                               EncodeSet::Userinfo);
            }
            buffer_.clear();
        } else if (ch == eof || ch == '/' || ch == '?' || ch == '#' || (special() && ch == '\\')) {
            if (at_sign_seen_ && buffer_.empty()) {
                return fail("invalid URL: credentials without a host");
            }
            // The buffer holds what followed the last '@', or the whole authority. Going back by
            // its length plus one lets the loop's increment land on its first byte, and Host reads
            // it again.
            p_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
            buffer_.clear();
            state_ = State::Host;
        } else {
            buffer_ += static_cast<char>(ch);
        }
        break;

    case State::Host:
        // Colons inside brackets belong to an IPv6 address and do not start a port.
        if (ch == ':' && !inside_brackets_) {
            if (buffer_.empty()) {
                return fail(std::string(kMissingHost));
            }
            auto host = parse_host(buffer_, !special());
            if (!host) {
                return std::unexpected(host.error());
            }
            url_.host = std::move(*host);
            buffer_.clear();
            state_ = State::Port;
        } else if (ch == eof || ch == '/' || ch == '?' || ch == '#' || (special() && ch == '\\')) {
            --p_;
            if (special() && buffer_.empty()) {
                return fail(std::string(kMissingHost));
            }
            auto host = parse_host(buffer_, !special());
            if (!host) {
                return std::unexpected(host.error());
            }
            url_.host = std::move(*host);
            buffer_.clear();
            state_ = State::PathStart;
        } else {
            if (ch == '[') {
                inside_brackets_ = true;
            } else if (ch == ']') {
                inside_brackets_ = false;
            }
            buffer_ += static_cast<char>(ch);
        }
        break;

    case State::Port:
        if (ch != eof && is_ascii_digit(static_cast<char>(ch))) {
            buffer_ += static_cast<char>(ch);
        } else if (ch == eof || ch == '/' || ch == '?' || ch == '#' || (special() && ch == '\\')) {
            if (!buffer_.empty()) {
                unsigned long value = 0;
                for (char d : buffer_) {
                    value = value * 10 + static_cast<unsigned long>(d - '0');
                    // Checked at every digit, so a long run of digits fails before `value` can
                    // overflow, while leading zeros do no harm.
                    if (value > 65535) {
                        return fail("invalid URL: port out of range");
                    }
                }
                auto port = static_cast<std::uint16_t>(value);
                if (default_port(url_.scheme) == port) {
                    url_.port.reset();
                } else {
                    url_.port = port;
                }
                buffer_.clear();
            }
            state_ = State::PathStart;
            --p_;
        } else {
            return fail("invalid URL: invalid port");
        }
        break;

    case State::File:
        url_.scheme = "file";
        // A file URL has a host even when none is written: empty, not absent.
        url_.host = "";
        if (ch == '/' || ch == '\\') {
            state_ = State::FileSlash;
        } else if (base_ != nullptr && base_->scheme == "file") {
            url_.host = base_->host;
            url_.segments = base_->segments;
            url_.query = base_->query;
            if (ch == '?') {
                url_.query.emplace();
                state_ = State::Query;
            } else if (ch == '#') {
                url_.fragment.emplace();
                state_ = State::Fragment;
            } else if (ch != eof) {
                url_.query.reset();
                // A path opening with a drive letter replaces the base's path instead of being
                // joined to it.
                if (!starts_with_drive_letter(rest())) {
                    shorten_path(url_);
                } else {
                    url_.segments.clear();
                }
                state_ = State::Path;
                --p_;
            }
        } else {
            state_ = State::Path;
            --p_;
        }
        break;

    case State::FileSlash:
        if (ch == '/' || ch == '\\') {
            state_ = State::FileHost;
        } else {
            if (base_ != nullptr && base_->scheme == "file") {
                url_.host = base_->host;
                if (!starts_with_drive_letter(rest()) && !base_->segments.empty() &&
                    is_drive_letter(base_->segments[0], true)) {
                    url_.segments.push_back(base_->segments[0]);
                }
            }
            state_ = State::Path;
            --p_;
        }
        break;

    case State::FileHost:
        if (ch == eof || ch == '/' || ch == '\\' || ch == '?' || ch == '#') {
            --p_;
            if (is_drive_letter(buffer_)) {
                // A drive letter is not a host: it stays in the buffer as the first segment.
                state_ = State::Path;
            } else if (buffer_.empty()) {
                url_.host = "";
                state_ = State::PathStart;
            } else {
                auto host = parse_host(buffer_, false);
                if (!host) {
                    return std::unexpected(host.error());
                }
                url_.host = *host == "localhost" ? std::string() : std::move(*host);
                buffer_.clear();
                state_ = State::PathStart;
            }
        } else {
            buffer_ += static_cast<char>(ch);
        }
        break;

    case State::PathStart:
        if (special()) {
            state_ = State::Path;
            // Without a slash the byte is handed on to Path. At eof this makes path_step add one
            // empty segment, so a special URL has at least the path "/".
            if (ch != '/' && ch != '\\') {
                --p_;
            }
        } else if (!path_override_ && ch == '?') {
            url_.query.emplace();
            state_ = State::Query;
        } else if (!path_override_ && ch == '#') {
            url_.fragment.emplace();
            state_ = State::Fragment;
        } else if (ch != eof) {
            state_ = State::Path;
            if (ch != '/') {
                --p_;
            }
        } else if (path_override_ && !url_.host) {
            url_.segments.emplace_back();
        }
        break;

    case State::Path:
        path_step(ch);
        break;

    case State::OpaquePath:
        if (ch == '?') {
            url_.query.emplace();
            state_ = State::Query;
        } else if (ch == '#') {
            url_.fragment.emplace();
            state_ = State::Fragment;
        } else if (ch == ' ') {
            // A space right before the query or fragment is encoded, so that it cannot be
            // lost as trailing space should those be removed.
            auto next = remaining();
            url_.opaque += (next.starts_with('?') || next.starts_with('#')) ? "%20" : " ";
        } else if (ch != eof) {
            char byte = static_cast<char>(ch);
            percent_encode(url_.opaque, std::string_view(&byte, 1), EncodeSet::C0Control);
        }
        break;

    case State::Query:
        if (ch == '#' || ch == eof) {
            // The query is collected whole and encoded at its end, with the encode set chosen by
            // the scheme.
            percent_encode(*url_.query, buffer_, special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
            buffer_.clear();
            if (ch == '#') {
                url_.fragment.emplace();
                state_ = State::Fragment;
            }
        } else {
            buffer_ += static_cast<char>(ch);
        }
        break;

    case State::Fragment:
        if (ch != eof) {
            char byte = static_cast<char>(ch);
            percent_encode(*url_.fragment, std::string_view(&byte, 1), EncodeSet::Fragment);
        }
        break;
    }
    return {};
}

}  // namespace

// Compares exactly; the parser has lower-cased the scheme by the time it asks.
bool is_special_scheme(std::string_view scheme)
{
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

// Has no value for "file" and unlisted schemes. Comparing that with a port is false, so such URLs
// keep any port given.
std::optional<std::uint16_t> default_port(std::string_view scheme)
{
    if (scheme == "http" || scheme == "ws") {
        return 80;
    }
    if (scheme == "https" || scheme == "wss") {
        return 443;
    }
    if (scheme == "ftp") {
        return 21;
    }
    return std::nullopt;
}

bool UrlRecord::special() const
{
    return is_special_scheme(scheme);
}

// `base` may be null, in which case a relative input fails. It is only read during the call.
Result<UrlRecord> parse_url_record(std::string_view input, const UrlRecord* base)
{
    return Parser(input, base).run(State::SchemeStart);
}

// Replaces the path and leaves the other components alone. Scheme and host must already be in the
// record, as they decide whether '\' separates segments and what an empty input gives.
void reparse_path(UrlRecord& url, std::string_view input)
{
    Parser parser(input, nullptr);
    // The record is moved in and back out, so `url` has no usable content in between.
    parser.url_ = std::move(url);
    parser.url_.segments.clear();
    parser.path_override_ = true;
    // Starting at PathStart with path_override_ set, the parser can only go on to Path, and
    // neither state returns an error.
    auto result = parser.run(State::PathStart);
    url = std::move(*result);  // path parsing cannot fail
}

}  // namespace velquora::base
