#pragma once
// UTF-8 <-> UTF-16 at the edge of Win32 calls; Windows builds only. Ill-formed
// input comes out with U+FFFD in place of what could not be converted.

#include <string>
#include <string_view>

namespace velquora::base {

std::wstring to_wide(std::string_view text);
std::string to_utf8(std::wstring_view text);

}  // namespace velquora::base
