// The scheme's registry entries under Wine, read back byte for byte. Wine does not
// merge the user's classes into HKEY_CLASSES_ROOT, so the check is shown with a
// machine-wide entry, which it does merge.

#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>

#include "base/wide_text.hpp"
#include "desktop/program_path.hpp"
#include "desktop/url_scheme.hpp"

namespace velquora::desktop {
namespace {

// Shared by both tests. The first expected text in the byte-for-byte test spells it out again, so
// the two must change together.
constexpr std::string_view identifier = "org.example.schemetest";

struct Value {
    DWORD type = 0;
    std::vector<unsigned char> bytes;
};

// Asks twice: a first query without a buffer gives the data's size, a second one fetches the
// bytes. The outcome rests on the open call and the second query alone, so a missing key and a
// missing value both come back as nullopt. A null `name` reads the key's default value.
std::optional<Value> read_value(HKEY root, const std::wstring& path, const wchar_t* name)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    Value value;
    DWORD size = 0;
    ::RegQueryValueExW(key, name, nullptr, &value.type, nullptr, &size);
    value.bytes.resize(size);
    const auto status = ::RegQueryValueExW(key, name, nullptr, &value.type, value.bytes.data(), &size);
    ::RegCloseKey(key);
    // Checked only after the key is closed, so the failing path leaks no handle.
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

// UTF-16LE with the terminating zero, as REG_SZ data is stored.
std::vector<unsigned char> stored(std::string_view text)
{
    const std::wstring wide = base::to_wide(text);
    std::vector<unsigned char> bytes;
    // Low byte first, one pair for each 16-bit unit. "A" becomes 41 00, and with the terminator
    // the result is 41 00 00 00.
    for (const wchar_t c : wide) {
        bytes.push_back(static_cast<unsigned char>(c & 0xFF));
        bytes.push_back(static_cast<unsigned char>(c >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

// Any failure to open counts as absent, a refused access included.
bool key_exists(HKEY root, const std::wstring& path)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(key);
    return true;
}

// Writes `command` as the default value of the key. False means that the key could not be opened
// for writing or the value not stored, which the second test takes as its cue to skip.
bool set_command(HKEY root, const std::wstring& path, const std::string& command)
{
    HKEY key = nullptr;
    // Creates the missing keys along the path and opens those that exist, so a later call on the
    // same path simply overwrites the command.
    if (::RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const auto bytes = stored(command);
    // The length is in bytes and counts the terminating zero, which stored() has already added.
    const bool done = ::RegSetValueExW(key, nullptr, 0, REG_SZ, bytes.data(),
                                       static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
    ::RegCloseKey(key);
    return done;
}

TEST(UrlSchemeRegistry, EntriesUnderTheUsersClassesByteForByte)
{
    const auto program = program_path();
    ASSERT_TRUE(program) << program.error().text();
    EXPECT_EQ(program->find(R"(\\?\)"), std::string::npos);
    // Clears what an earlier, broken-off run may have left. It has to succeed when nothing is
    // registered too, as on a fresh registry.
    ASSERT_TRUE(unregister_scheme("velquoratest", identifier));

    const auto done = register_scheme("velquoratest", identifier);
    ASSERT_TRUE(done) << done.error().text();
    const std::wstring key = L"Software\\Classes\\velquoratest";
    struct Case {
        std::wstring path;
        const wchar_t* name;
        std::string text;
    };
    // For a program at C:\p\app.exe the last two rows expect C:\p\app.exe,0 and "C:\p\app.exe"
    // "%1". The quotes keep a path or link with spaces together as one argument.
    const Case cases[] = {
        {key, nullptr, "URL:org.example.schemetest protocol"},
        {key, L"URL Protocol", ""},
        {key + L"\\DefaultIcon", nullptr, *program + ",0"},
        {key + L"\\shell\\open\\command", nullptr, "\"" + *program + "\" \"%1\""},
    };
    for (const auto& c : cases) {
        const auto value = read_value(HKEY_CURRENT_USER, c.path, c.name);
        // Stops here when the value is absent, since the next two checks dereference it.
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(value->type, static_cast<DWORD>(REG_SZ)) << c.text;
        EXPECT_EQ(value->bytes, stored(c.text)) << c.text;
    }

    ASSERT_TRUE(unregister_scheme("velquoratest", identifier));
    EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, key));
}

TEST(UrlSchemeRegistry, CheckedThroughTheMergedClassesAndRemovedMachineFirst)
{
    const auto program = program_path();
    ASSERT_TRUE(program);
    const std::wstring machine_key = L"Software\\Classes\\velquoratest2";
    // Nothing is written to the user's classes yet, so the positive answer below can only come
    // from this machine-wide entry.
    if (!set_command(HKEY_LOCAL_MACHINE, machine_key + L"\\shell\\open\\command",
                     "\"" + *program + "\" \"%1\""))
        GTEST_SKIP() << "the machine's classes cannot be written here";

    auto registered = is_scheme_registered("velquoratest2", identifier);
    ASSERT_TRUE(registered) << registered.error().text();
    EXPECT_TRUE(*registered);
    // Near misses, each written over the one before: another program, the right program without
    // its quotes, and the right program with a bare %1. All must read as not registered, so a
    // match on the program's path alone is not enough.
    const std::vector<std::string> others{"\"C:\\other\\app.exe\" \"%1\"", *program + " \"%1\"",
                                          "\"" + *program + "\" %1"};
    for (const auto& other : others) {
        ASSERT_TRUE(set_command(HKEY_LOCAL_MACHINE, machine_key + L"\\shell\\open\\command", other));
        registered = is_scheme_registered("velquoratest2", identifier);
        ASSERT_TRUE(registered);
        EXPECT_FALSE(*registered) << other;
    }
    // An unknown scheme is an answer of false, not an error: the result is dereferenced without a
    // check.
    EXPECT_FALSE(*is_scheme_registered("velquora-nothing", identifier));

    // Both the machine's and the user's entries go.
    ASSERT_TRUE(register_scheme("velquoratest2", identifier));
    // At this point the loop's machine key and the user's key from the call above both exist, so
    // the two key checks that follow cover separate removals.
    ASSERT_TRUE(unregister_scheme("velquoratest2", identifier));
    EXPECT_FALSE(key_exists(HKEY_LOCAL_MACHINE, machine_key));
    EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, machine_key));
    EXPECT_FALSE(*is_scheme_registered("velquoratest2", identifier));
}

}  // namespace
}  // namespace velquora::desktop
