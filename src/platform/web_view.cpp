/*
 * Checks what a web view is given: scheme handlers on their way into its options, and addresses
 * before navigation. Both checks report a refusal as an error value and change nothing in that
 * case.
 */
#include "platform/web_view.hpp"

#include <algorithm>
#include <cctype>
#include <ranges>

namespace velquora::platform {

base::Result<void> WebViewOptions::register_scheme(std::string name, SchemeHandler handler)
{
    if (!is_custom_scheme_name(name)) {
        return base::fail("`{}` cannot be registered as a custom scheme", name);
    }
    if (has_scheme(name)) {
        return base::fail("a handler for the scheme `{}` is already registered", name);
    }
    if (!handler) {
        return base::fail("the handler for the scheme `{}` is empty", name);
    }
    // Moving comes last because the refusals above still print `name`. Having passed them, each
    // registered entry has a unique name and a callable handler.
    schemes_.emplace_back(std::move(name), std::move(handler));
    return {};
}

bool WebViewOptions::has_scheme(std::string_view name) const
{
    return std::ranges::any_of(schemes_, [&](const auto& entry) { return entry.first == name; });
}

base::Result<void> check_navigation_url(std::string_view url)
{
    const auto colon = url.find(':');
    // Without a colon the scheme is empty, as it is for ":x", and the text is refused below.
    const auto scheme = url.substr(0, colon == std::string_view::npos ? 0 : colon);
    const bool has_scheme =
        !scheme.empty() && std::isalpha(static_cast<unsigned char>(scheme.front())) != 0 &&
        std::ranges::all_of(scheme, [](char c) {
            // The cast is needed because isalnum is undefined for negative char values, which
            // non-ASCII bytes can give.
            return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
        });
    if (!has_scheme) {
        return base::fail("`{}` is not an absolute URL", url);
    }
    // Scheme names ignore case, so "DATA:" must be refused just like "data:".
    auto lower = scheme | std::views::transform([](char c) {
                     return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                 });
    if (std::ranges::equal(lower, std::string_view("data"))) {
        return base::fail("data URLs are not supported");
    }
    return {};
}

}  // namespace velquora::platform
