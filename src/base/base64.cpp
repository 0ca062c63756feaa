/*
 * Converts between bytes and padded Base64 text. Both directions rest on one alphabet, from which
 * the reverse table is computed at compile time. Decoding checks the whole text before it produces
 * a byte, so its output loops need no checks of their own. It is strict about padding and unused
 * bits, so a given byte sequence has exactly one text that is accepted.
 */
#include "base/base64.hpp"

#include <array>

namespace velquora::base::base64 {
namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t invalid = 0xff;

// Inverts the alphabet: 'A' maps to 0, 'a' to 26, '/' to 63. Other bytes keep 0xff, which no 6-bit
// value can equal.
constexpr std::array<std::uint8_t, 256> make_table()
{
    std::array<std::uint8_t, 256> table{};
    table.fill(invalid);
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    }
    return table;
}
constexpr std::array<std::uint8_t, 256> table = make_table();

std::unexpected<Error> invalid_symbol(unsigned char byte, std::size_t offset)
{
    return fail("Invalid symbol {}, offset {}.", byte, offset);
}

template <typename Out> Result<Out> decode_into(std::string_view text)
{
    // Symbols run up to the first "="; everything after it must be "=" too.
    std::size_t symbols = text.find('=');
    if (symbols == std::string_view::npos) {
        symbols = text.size();
    }
    for (std::size_t i = 0; i < symbols; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Indexing by unsigned char matters, since a plain char above 127 could be negative.
        if (table[byte] == invalid) {
            return invalid_symbol(byte, i);
        }
    }
    for (std::size_t i = symbols; i < text.size(); ++i) {
        if (text[i] != '=') {
            // The error names the first "=" and its offset, not the character after it: "Zg=a"
            // reports byte 61 at offset 2.
            return invalid_symbol(static_cast<unsigned char>('='), symbols);
        }
    }
    const std::size_t tail = symbols % 4;
    // One leftover symbol carries 6 bits, too few for a byte.
    if (tail == 1) {
        return fail("Invalid input length: {}", symbols);
    }
    const std::size_t padding = text.size() - symbols;
    // Two leftover symbols need two "=", three need one. The outer modulo turns the 4 of a text
    // without leftovers into 0.
    if (padding != (4 - tail) % 4) {
        return fail("Invalid padding");
    }
    if (tail != 0) {
        // 2 symbols hold 1 byte (4 spare bits), 3 symbols hold 2 bytes (2 spare bits).
        const std::uint8_t spare_mask = tail == 2 ? 0x0f : 0x03;
        const auto last = static_cast<unsigned char>(text[symbols - 1]);
        // "Zg==" passes because 'g' is 32, whose low four bits are zero; 'h' is 33, so "Zh==" is
        // rejected although it would yield the same byte.
        if ((table[last] & spare_mask) != 0) {
            return fail("Invalid last symbol {}, offset {}.", last, symbols - 1);
        }
    }

    Out out;
    // Three bytes for each full group and at most two from the tail, so the output never has to
    // grow.
    out.reserve(symbols / 4 * 3 + 2);
    std::size_t i = 0;
    for (; i + 4 <= symbols; i += 4) {
        // Four 6-bit values form 24 bits, read back as three bytes: "TWFu" gives 19, 22, 5 and 46,
        // together 0x4D616E, which is "Man".
        const std::uint32_t v = std::uint32_t{table[static_cast<unsigned char>(text[i])]} << 18 |
                                std::uint32_t{table[static_cast<unsigned char>(text[i + 1])]} << 12 |
                                std::uint32_t{table[static_cast<unsigned char>(text[i + 2])]} << 6 |
                                std::uint32_t{table[static_cast<unsigned char>(text[i + 3])]};
        out.push_back(static_cast<typename Out::value_type>(v >> 16));
        out.push_back(static_cast<typename Out::value_type>(v >> 8 & 0xff));
        out.push_back(static_cast<typename Out::value_type>(v & 0xff));
    }
    // The loop has left `i` at the first leftover symbol. "TWE=" has three of them and gives the
    // two bytes "Ma".
    if (tail >= 2) {
        std::uint32_t v = std::uint32_t{table[static_cast<unsigned char>(text[i])]} << 18 |
                          std::uint32_t{table[static_cast<unsigned char>(text[i + 1])]} << 12;
        if (tail == 3) {
            v |= std::uint32_t{table[static_cast<unsigned char>(text[i + 2])]} << 6;
        }
        out.push_back(static_cast<typename Out::value_type>(v >> 16));
        if (tail == 3) {
            out.push_back(static_cast<typename Out::value_type>(v >> 8 & 0xff));
        }
    }
    return out;
}

}  // namespace

std::string encode(std::span<const std::uint8_t> bytes)
{
    std::string out;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v =
            std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
        out.push_back(alphabet[v >> 18]);
        out.push_back(alphabet[v >> 12 & 0x3f]);
        out.push_back(alphabet[v >> 6 & 0x3f]);
        out.push_back(alphabet[v & 0x3f]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // Missing bytes count as zero, which gives the zero spare bits that decoding insists on.
        // The single byte "M" becomes 19 and 16, written as "TQ==".
        std::uint32_t v = std::uint32_t{bytes[i]} << 16;
        if (rest == 2) {
            v |= std::uint32_t{bytes[i + 1]} << 8;
        }
        out.push_back(alphabet[v >> 18]);
        out.push_back(alphabet[v >> 12 & 0x3f]);
        out.push_back(rest == 2 ? alphabet[v >> 6 & 0x3f] : '=');
        out.push_back('=');
    }
    return out;
}

std::string encode(std::string_view bytes)
{
    return encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Result<std::vector<std::uint8_t>> decode(std::string_view text)
{
    return decode_into<std::vector<std::uint8_t>>(text);
}

Result<std::string> decode_to_string(std::string_view text)
{
    return decode_into<std::string>(text);
}

}  // namespace velquora::base::base64
