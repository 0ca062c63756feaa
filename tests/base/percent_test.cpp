#include "base/percent.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "host.hpp"

namespace velquora::base {
namespace {

TEST(Percent, EncodesOnlyTheChosenBytes)
{
    struct Case {
        std::string input;
        const PercentEncodeSet* set;
        const char* expected;
    };
    const Case cases[] = {
        {"1.0.9+build.5", &version_encode_set, "1.0.9%2Bbuild.5"},
        {"1.0.0-alpha", &version_encode_set, "1.0.0-alpha"},
        {std::string("a\x00\x1f\x20\x7e\x7f\x80\xff/?#%", 12), &version_encode_set, "a%00%1F ~%7F%80%FF/?#%"},
        {"plugin:dialog|ask", &uri_component_encode_set, "plugin%3Adialog%7Cask"},
        {"a b/c?d=e&f#g", &uri_component_encode_set, "a%20b%2Fc%3Fd%3De%26f%23g"},
        {"-_.!~*'()AZaz09", &uri_component_encode_set, "-_.!~*'()AZaz09"},
        {"\xC3\xA9\xF0\x9F\x98\x80", &uri_component_encode_set, "%C3%A9%F0%9F%98%80"},
        {"", &uri_component_encode_set, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(percent_encode(c.input, *c.set), c.expected);
    }
}

TEST(Percent, DecodesLikeWhatwg)
{
    struct Case {
        const char* input;
        std::string expected;
    };
    const Case cases[] = {
        {"plugin%3Adialog%7Cask", "plugin:dialog|ask"},
        {"%2b%2B", "++"},
        {"100%", "100%"},
        {"%4", "%4"},
        {"%4g%g4", "%4g%g4"},
        {"%%41", "%A"},
        {"%00x", std::string("\0x", 2)},
        {"%FF%fe", "\xFF\xFE"},
        {"a+b", "a+b"},  // '+' is not a space here
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(percent_decode(c.input), c.expected);
    }
}

TEST(Percent, CommandNameSurvivesTheRoundTrip)
{
    const std::string name = "plugin:a|b /c\xC3\xA9\xF0\x9F\x98\x80%";
    EXPECT_EQ(percent_decode_utf8(percent_encode(name, uri_component_encode_set)), name);
    EXPECT_EQ(percent_decode_utf8("caf%C3%A9%FF"), "caf\xC3\xA9\xEF\xBF\xBD");
}

TEST(Utf8, ReplacesMaximalSubparts)
{
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"valid text unchanged", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"BOM is kept", "\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
        {"NUL is valid", std::string("\0", 1), std::string("\0", 1)},
        {"the Unicode example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         "a" + r + r + r + "b" + r + "c" + r + r + "d"},
        {"lone continuation bytes", "\x80\xBF", r + r},
        {"overlong two-byte form", "\xC0\xAF", r + r},
        {"overlong three-byte form", "\xE0\x80\xAF", r + r + r},
        {"surrogate", "\xED\xA0\x80", r + r + r},
        {"last before surrogates", "\xED\x9F\xBF", "\xED\x9F\xBF"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"F5 and up never start", "\xF5\x80", r + r},
        {"truncated at the end", "ab\xF0\x9F\x98", "ab" + r},
        {"truncated before ASCII",
         "\xE2\x82"
         "x",
         r + "x"},
        {"truncated before a new start", "\xE2\xC3\xA9", r + "\xC3\xA9"},
        {"FE FF", "\xFE\xFF", r + r},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8_replace_invalid(c.input), c.expected);
    }
}

std::string to_hex(std::string_view bytes)
{
    std::string hex;
    for (unsigned char c : bytes) {
        hex += "0123456789abcdef"[c >> 4];
        hex += "0123456789abcdef"[c & 15];
    }
    return hex;
}

// Random short byte strings made of bytes at the UTF-8 boundaries, checked against
// the WHATWG TextDecoder of Node.
TEST(Utf8, AgreesWithNodeTextDecoder)
{
    if (const auto why = test::host_unavailable()) {
        GTEST_SKIP() << *why;
    }
    if (test::run_host({"node", "--version"}).status != 0) {
        GTEST_SKIP() << "node is not installed";
    }
    std::mt19937 rng(12345);
    const unsigned char interesting[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                                         0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0,
                                         0xF1, 0xF3, 0xF4, 0xF5, 0xF7, 0xF8, 0xFE, 0xFF};
    std::vector<std::string> inputs;
    for (int n = 0; n < 3000; ++n) {
        std::string s;
        const auto len = rng() % 8;
        for (unsigned i = 0; i < len; ++i) {
            s += static_cast<char>(interesting[rng() % std::size(interesting)]);
        }
        inputs.push_back(s);
    }

    const auto dir =
        std::filesystem::temp_directory_path() / ("velquora-utf8-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream in(dir / "in.txt");
        for (const auto& s : inputs) {
            in << to_hex(s) << '\n';
        }
        std::ofstream script(dir / "decode.js");
        script << "const fs = require('fs');\n"
                  "const d = new TextDecoder('utf-8', {ignoreBOM: true});\n"
                  "const lines = fs.readFileSync(process.argv[2], 'utf8').split('\\n');\n"
                  "lines.pop();\n"
                  "const out = lines.map(l => Buffer.from(d.decode(Buffer.from(l, 'hex')), 'utf8')"
                  ".toString('hex'));\n"
                  "fs.writeFileSync(process.argv[3], out.join('\\n') + '\\n');\n";
    }
    ASSERT_EQ(test::run_host({"node", test::host_path(dir / "decode.js"), test::host_path(dir / "in.txt"),
                              test::host_path(dir / "out.txt")})
                  .status,
              0);
    {
        // Closed before the folder goes: Windows does not remove open files.
        std::ifstream out(dir / "out.txt");
        std::string line;
        for (const auto& s : inputs) {
            ASSERT_TRUE(std::getline(out, line));
            EXPECT_EQ(to_hex(utf8_replace_invalid(s)), line) << "input bytes " << to_hex(s);
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velquora::base
