#include "platform/scheme.hpp"

#include <algorithm>
#include <array>

namespace velquora::platform {

namespace {

bool same_name(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

void Headers::set(std::string name, std::string value)
{
    std::erase_if(entries_, [&](const auto& entry) { return same_name(entry.first, name); });
    entries_.emplace_back(std::move(name), std::move(value));
}

std::optional<std::string_view> Headers::get(std::string_view name) const
{
    for (const auto& [key, value] : entries_) {
        if (same_name(key, name)) {
            return std::string_view(value);
        }
    }
    return std::nullopt;
}

SchemeResponder& SchemeResponder::operator=(SchemeResponder&& other) noexcept
{
    if (this != &other) {
        answer_unanswered();
        sink_ = std::move(other.sink_);
    }
    return *this;
}

SchemeResponder::~SchemeResponder()
{
    answer_unanswered();
}

void SchemeResponder::respond(SchemeResponse response) &&
{
    if (auto sink = std::move(sink_)) {
        sink->deliver(std::move(response));
    }
}

void SchemeResponder::answer_unanswered()
{
    if (auto sink = std::move(sink_)) {
        sink->deliver(SchemeResponse{.status = 500, .headers = {}, .body = {}});
    }
}

bool is_custom_scheme_name(std::string_view name)
{
    if (name.empty() || name.front() < 'a' || name.front() > 'z') {
        return false;
    }
    const bool well_formed = std::ranges::all_of(name, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
    // Schemes the web runtimes keep for themselves; a handler for them would either
    // never be called or hijack ordinary browsing.
    static constexpr std::array<std::string_view, 14> reserved{
        "http", "https", "file", "data",       "about",    "blob",   "javascript",
        "ws",   "wss",   "ftp",  "filesystem", "resource", "webkit", "view-source"};
    return well_formed && std::ranges::find(reserved, name) == reserved.end();
}

}  // namespace velquora::platform
