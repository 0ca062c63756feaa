/*
 * Translates custom scheme addresses between the native form and the web forms, decides which
 * names may be custom schemes, and implements the header list and the responder that ends a
 * request. The address functions are pure string work and share web_scheme_of for the http or
 * https choice. The responder keeps its duty to answer in finish_: whoever takes the callback out
 * leaves null behind, which is how a second answer is ruled out.
 */
#include "platform/scheme.hpp"

#include <algorithm>
#include <array>

#include "base/text_format.hpp"

namespace velquora::platform {

namespace {

std::string_view web_scheme_of(SchemeForm form)
{
    return form == SchemeForm::https_localhost ? "https" : "http";
}

// Folds only ASCII letters, so the result does not depend on the locale. The size check comes
// first because std::equal takes its length from `a` alone.
bool same_name(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

void Headers::set(std::string name, std::string value)
{
    // Erasing must come before the append, which would otherwise be erased too, and before `name`
    // is moved from.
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
    // Without this test a self-move would answer the responder's own pending request with status
    // 500.
    if (this != &other) {
        // The request held so far must be answered before its callback is overwritten, or it would
        // never get a reply.
        answer_unanswered();
        finish_ = std::exchange(other.finish_, nullptr);
    }
    return *this;
}

SchemeResponder::~SchemeResponder()
{
    answer_unanswered();
}

void SchemeResponder::respond(SchemeResponse response) &&
{
    // finish_ is emptied before the call, so the destructor that runs later finds nothing left to
    // answer.
    if (auto finish = std::exchange(finish_, nullptr)) {
        finish(std::move(response));
    }
}

void SchemeResponder::answer_unanswered()
{
    if (auto finish = std::exchange(finish_, nullptr)) {
        finish(SchemeResponse{.status = 500,
                              .headers = {{"Content-Type", "text/plain"}},
                              .body = std::string(dropped_answer_text)});
    }
}

std::string scheme_origin(std::string_view name, SchemeForm form)
{
    if (form == SchemeForm::native) {
        return base::format("{}://localhost", name);
    }
    return base::format("{}://{}.localhost", web_scheme_of(form), name);
}

std::string_view scheme_at(std::string_view url_scheme, std::string_view host, SchemeForm form)
{
    if (form == SchemeForm::native) {
        return host == "localhost" && is_custom_scheme_name(url_scheme) ? url_scheme : std::string_view();
    }
    constexpr std::string_view suffix = ".localhost";
    if (url_scheme != web_scheme_of(form) || !host.ends_with(suffix)) {
        return {};
    }
    // For "app.localhost" this keeps 13 - 10 = 3 characters, "app". A bare ".localhost" leaves an
    // empty name, which is_custom_scheme_name refuses.
    const auto name = host.substr(0, host.size() - suffix.size());
    // A dot is legal in a scheme name but not here: "a.b.localhost" gives an empty result.
    return name.find('.') == std::string_view::npos && is_custom_scheme_name(name) ? name
                                                                                   : std::string_view();
}

std::string to_scheme_form(std::string_view native_url, SchemeForm form)
{
    const auto marker = native_url.find("://");
    if (form == SchemeForm::native || marker == std::string_view::npos ||
        !is_custom_scheme_name(native_url.substr(0, marker))) {
        return std::string(native_url);
    }
    return base::format("{}://{}.{}", web_scheme_of(form), native_url.substr(0, marker),
                        native_url.substr(marker + 3));
}

std::string to_native_scheme_url(std::string_view url, std::string_view scheme)
{
    for (const std::string_view web : {"http://", "https://"}) {
        // The order matters: each prefix test ensures that the next substr starts within the text,
        // since substr throws past the end. The final dot keeps scheme "ipc" from matching a host
        // such as "ipcx.localhost".
        if (!scheme.empty() && url.starts_with(web) && url.substr(web.size()).starts_with(scheme) &&
            url.substr(web.size() + scheme.size()).starts_with('.')) {
            return base::format("{}://{}", scheme, url.substr(web.size() + scheme.size() + 1));
        }
    }
    return std::string(url);
}

bool is_custom_scheme_name(std::string_view name)
{
    // The empty test must stay first, as front() on an empty view is undefined.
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
