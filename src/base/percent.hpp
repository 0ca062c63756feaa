#pragma once
// Percent-encoding with a caller-chosen set of bytes, and WHATWG percent-decoding.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velquora::base {

// A set of byte values; the bytes in the set are the ones that get encoded.
class PercentEncodeSet {
  public:
    constexpr PercentEncodeSet() = default;

    [[nodiscard]] constexpr bool contains(unsigned char byte) const
    {
        return (words_[byte / 64] >> (byte % 64)) & 1U;
    }

    [[nodiscard]] constexpr PercentEncodeSet with(unsigned char byte) const
    {
        PercentEncodeSet out = *this;
        out.words_[byte / 64] |= std::uint64_t{1} << (byte % 64);
        return out;
    }

    // Adds every byte from `first` to `last`, both included.
    [[nodiscard]] constexpr PercentEncodeSet with_range(unsigned char first, unsigned char last) const
    {
        PercentEncodeSet out = *this;
        for (unsigned b = first; b <= last; ++b) {
            out = out.with(static_cast<unsigned char>(b));
        }
        return out;
    }

    [[nodiscard]] constexpr PercentEncodeSet with(std::string_view bytes) const
    {
        PercentEncodeSet out = *this;
        for (char c : bytes) {
            out = out.with(static_cast<unsigned char>(c));
        }
        return out;
    }

    // Every byte except the given ones.
    [[nodiscard]] constexpr PercentEncodeSet without(std::string_view bytes) const
    {
        PercentEncodeSet out = *this;
        for (char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            out.words_[b / 64] &= ~(std::uint64_t{1} << (b % 64));
        }
        return out;
    }

  private:
    std::array<std::uint64_t, 4> words_{};
};

// The C0 controls, DEL and every byte above 0x7F (the WHATWG C0 control set).
inline constexpr PercentEncodeSet c0_control_encode_set =
    PercentEncodeSet{}.with_range(0x00, 0x1F).with_range(0x7F, 0xFF);

// For the version text put into update endpoint URLs: controls, DEL, '+' and non-ASCII.
inline constexpr PercentEncodeSet version_encode_set = c0_control_encode_set.with('+');

// What JavaScript's encodeURIComponent encodes: everything but ASCII letters, digits
// and - _ . ! ~ * ' ( ).
inline constexpr PercentEncodeSet uri_component_encode_set =
    PercentEncodeSet{}
        .with_range(0x00, 0xFF)
        .without("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.!~*'()");

// Writes each byte of `bytes` that is in `set` as "%XX" with upper-case hex digits.
std::string percent_encode(std::string_view bytes, const PercentEncodeSet& set);

// WHATWG percent-decode: "%XX" with two hex digits (either case) becomes that byte;
// a '%' not followed by two hex digits stays as it is. The result is raw bytes.
std::string percent_decode(std::string_view text);

// Percent-decodes, then reads the bytes as UTF-8 with invalid sequences replaced.
std::string percent_decode_utf8(std::string_view text);

// WHATWG "UTF-8 decode without BOM": each maximal subpart of an ill-formed sequence
// becomes one U+FFFD; well-formed text comes back unchanged (a BOM included).
std::string utf8_replace_invalid(std::string_view bytes);

// Appends the code point `cp` (a scalar value) to `out` as UTF-8.
void append_utf8(std::string& out, char32_t cp);

}  // namespace velquora::base
