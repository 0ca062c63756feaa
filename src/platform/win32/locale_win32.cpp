// The interface language through the user's UI language id and LCIDToLocaleName,
// which gives the BCP 47 form ("en-US") that pages and the web view expect.

#include <windows.h>

#include "base/wide_text.hpp"
#include "platform/win32/os_services.hpp"

namespace velquora::platform::win32 {
using base::to_utf8;

std::string user_language()
{
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const LCID language = MAKELCID(::GetUserDefaultUILanguage(), SORT_DEFAULT);
    const int length = ::LCIDToLocaleName(language, name, LOCALE_NAME_MAX_LENGTH, 0);
    // Neutral or invariant answers ("", "en") say too little for Accept-Language.
    if (length <= 1) {
        return "en-US";
    }
    const std::string tag = to_utf8(std::wstring_view(name, static_cast<std::size_t>(length - 1)));
    return tag.empty() ? "en-US" : tag;
}

}  // namespace velquora::platform::win32
