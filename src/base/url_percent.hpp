#pragma once
// Internal to the URL module: the percent-encode sets of the WHATWG URL Standard.

#include <string>
#include <string_view>

namespace velquora::base::url_detail {

enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends `text` to `out`, percent-encoding the bytes of `set` (every non-ASCII byte is in
// every set, so UTF-8 text comes out as its percent-encoded bytes).
void percent_encode(std::string& out, std::string_view text, EncodeSet set);

bool is_ascii_alpha(char c);
bool is_ascii_digit(char c);
bool is_ascii_hex(char c);
char ascii_lower(char c);

}  // namespace velquora::base::url_detail
