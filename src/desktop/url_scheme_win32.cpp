// Registry entries of a URL scheme under the user's classes.

#include <string>
#include <system_error>

#include <windows.h>

#include "base/text_format.hpp"
#include "base/wide_text.hpp"
#include "desktop/program_path.hpp"
#include "desktop/url_scheme.hpp"

namespace velquora::desktop {
namespace {

// KEY_READ | KEY_WRITE, and KEY_READ alone.
constexpr REGSAM read_write_access = 0x2001F;
constexpr REGSAM read_access = 0x20019;

// Pairs the system's message with the numeric status, which stays readable whatever language the
// message is in.
base::Error registry_error(LSTATUS status)
{
    return base::Error::format("{} (os error {})", std::system_category().message(static_cast<int>(status)),
                               static_cast<long>(status));
}

// Owns one registry handle and closes it at the end of the scope. Pass out() to a single open or
// create call per object: a second would overwrite the first handle without closing it.
class Key {
  public:
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key()
    {
        if (key_ != nullptr)
            ::RegCloseKey(key_);
    }
    HKEY* out() { return &key_; }
    [[nodiscard]] HKEY get() const { return key_; }

  private:
    HKEY key_ = nullptr;
};

std::wstring scheme_key_path(std::string_view scheme)
{
    return base::to_wide(base::format("Software\\Classes\\{}", scheme));
}

// REG_SZ as UTF-16 with its terminating zero counted in the stored length.
base::Result<void> set_text(HKEY key, const wchar_t* name, std::string_view text)
{
    const std::wstring wide = base::to_wide(text);
    // The length is in bytes, not characters: "ab" is stored as (2 + 1) * 2 = 6 bytes.
    const auto bytes = static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t));
    const LSTATUS status =
        ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()), bytes);
    if (status != ERROR_SUCCESS)
        return std::unexpected(registry_error(status));
    return {};
}

// RegCreateKeyExW opens an existing key or creates it with any missing parents, so
// shell\open\command needs only one call. The null name passed to set_text selects the key's
// default value.
base::Result<void> create_with_default(const std::wstring& path, std::string_view value)
{
    Key key;
    const LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                                             read_write_access, nullptr, key.out(), nullptr);
    if (status != ERROR_SUCCESS)
        return std::unexpected(registry_error(status));
    return set_text(key.get(), nullptr, value);
}

// Asks twice: first for type and size, then for the data. Text of type REG_EXPAND_SZ is accepted
// but returned with its variables unexpanded.
base::Result<std::string> read_default_text(HKEY key)
{
    DWORD type = 0;
    DWORD size = 0;
    LSTATUS status = ::RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size);
    if (status != ERROR_SUCCESS)
        return std::unexpected(registry_error(status));
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return base::fail("the default value is not text");
    // One spare character is added. For a stored "ab" of 6 bytes the buffer holds 4 characters, so
    // 8 bytes are offered; the second query sets size back to 6, and the resize leaves 3
    // characters, the last a zero.
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    status = ::RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size);
    if (status != ERROR_SUCCESS)
        return std::unexpected(registry_error(status));
    text.resize(size / sizeof(wchar_t));
    // The registry does not enforce a terminator, so stored text may end in none, one or several
    // zeros. Stripping them all lets is_scheme_registered compare the bare text.
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    return base::to_utf8(text);
}

}  // namespace

// Quotes around %1 keep a link that contains spaces a single argument, and those around the path
// do the same for the program.
std::string scheme_command(std::string_view program)
{
    return base::format("\"{}\" \"%1\"", program);
}

base::Result<void> register_scheme(std::string_view scheme, std::string_view identifier)
{
    const std::wstring path = scheme_key_path(scheme);
    auto program = program_path();
    if (!program)
        return std::unexpected(program.error());
    {
        Key key;
        const LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                                                 read_write_access, nullptr, key.out(), nullptr);
        if (status != ERROR_SUCCESS)
            return std::unexpected(registry_error(status));
        if (auto set = set_text(key.get(), nullptr, base::format("URL:{} protocol", identifier)); !set)
            return set;
        // The shell takes the key for a URL scheme because a value of this name exists.
        if (auto set = set_text(key.get(), L"URL Protocol", ""); !set)
            return set;
    }
    // The suffix is an icon index: zero selects the program's first icon.
    if (auto icon = create_with_default(path + L"\\DefaultIcon", *program + ",0"); !icon)
        return icon;
    return create_with_default(path + L"\\shell\\open\\command", scheme_command(*program));
}

// HKEY_CLASSES_ROOT merges the user's and the machine's classes, the user's winning, so this sees
// the handler in effect. Its paths start below Software\Classes, which is why scheme_key_path is
// not used.
base::Result<bool> is_scheme_registered(std::string_view scheme, std::string_view /*identifier*/)
{
    const std::wstring path = base::to_wide(base::format("{}\\shell\\open\\command", scheme));
    Key key;
    if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, read_access, key.out()) != ERROR_SUCCESS)
        return false;
    auto value = read_default_text(key.get());
    if (!value)
        return std::unexpected(value.error());
    auto program = program_path();
    if (!program)
        return std::unexpected(program.error());
    return *value == scheme_command(*program);
}

base::Result<void> unregister_scheme(std::string_view scheme, std::string_view /*identifier*/)
{
    const std::wstring path = scheme_key_path(scheme);
    // The machine's entry first: one the user may not remove stops before the user's own.
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        {
            // Only probes for the key; the scope closes the handle before the deletion. A root
            // where the key cannot be opened is skipped, so a scheme that was never registered
            // unregisters without error.
            Key key;
            if (::RegOpenKeyExW(root, path.c_str(), 0, read_access, key.out()) != ERROR_SUCCESS)
                continue;
        }
        // Deletes the key with everything below it, including DefaultIcon and the open command.
        if (const LSTATUS status = ::RegDeleteTreeW(root, path.c_str()); status != ERROR_SUCCESS)
            return std::unexpected(registry_error(status));
    }
    return {};
}

}  // namespace velquora::desktop
