// UTS #46 through the system's own ICU, icu.dll (Windows 10 1903 and later), loaded at
// run time so that the program still starts where it is missing. There a non-ASCII host
// is refused with an error that says why; ASCII hosts never need it.
//
// The few ICU C functions and types used are declared here from ICU's documented C API
// (x64 has one calling convention; UBool is one byte).

#include <cstdint>
#include <string_view>

#include <windows.h>

#include "base/url.hpp"
#include "base/url_idna_engine.hpp"

namespace velquora::base {

namespace url_detail {
namespace {

struct IcuIdna;  // UIDNA
struct IcuIdnaInfo {
    std::int16_t size = sizeof(IcuIdnaInfo);
    std::int8_t is_transitional_different = 0;
    std::int8_t reserved_b3 = 0;
    std::uint32_t errors = 0;
    std::int32_t reserved_i2 = 0;
    std::int32_t reserved_i3 = 0;
};
using IcuStatus = int;  // UErrorCode: > 0 is a failure

using OpenUts46Fn = IcuIdna* (*)(std::uint32_t options, IcuStatus* status);
using NameToAsciiFn = std::int32_t (*)(const IcuIdna* idna, const char* name, std::int32_t length, char* dest,
                                       std::int32_t capacity, IcuIdnaInfo* info, IcuStatus* status);

constexpr std::uint32_t kCheckBidi = 0x4;
constexpr std::uint32_t kCheckContextJ = 0x8;
constexpr std::uint32_t kNontransitionalToAscii = 0x10;
constexpr std::uint32_t kNontransitionalToUnicode = 0x20;
constexpr IcuStatus kBufferOverflow = 15;
// Empty label, label too long, name too long, leading hyphen, trailing hyphen, hyphens 3-4.
constexpr std::uint32_t kIgnoredErrors = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20;

constexpr std::string_view kUnavailable =
    "invalid URL: international domain names need the system's ICU (icu.dll, Windows 10 1903 or later), "
    "which is missing";

struct Engine {
    NameToAsciiFn name_to_ascii = nullptr;
    const IcuIdna* idna = nullptr;  // kept for the life of the process, like the DLL
};

// Resolved once, then read-only; ICU documents a UIDNA as safe to share between threads.
const Engine& engine()
{
    static const Engine instance = [] {
        Engine loaded;
        HMODULE icu = ::LoadLibraryExW(L"icu.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (icu == nullptr) {
            return loaded;
        }
        auto open =
            reinterpret_cast<OpenUts46Fn>(reinterpret_cast<void*>(::GetProcAddress(icu, "uidna_openUTS46")));
        auto convert = reinterpret_cast<NameToAsciiFn>(
            reinterpret_cast<void*>(::GetProcAddress(icu, "uidna_nameToASCII_UTF8")));
        if (open == nullptr || convert == nullptr) {
            return loaded;
        }
        IcuStatus status = 0;
        IcuIdna* idna =
            open(kCheckBidi | kCheckContextJ | kNontransitionalToAscii | kNontransitionalToUnicode, &status);
        if (status > 0 || idna == nullptr) {
            return loaded;
        }
        loaded.name_to_ascii = convert;
        loaded.idna = idna;
        return loaded;
    }();
    return instance;
}

}  // namespace

Result<std::string> uts46_to_ascii(std::string_view domain)
{
    const Engine& icu = engine();
    if (icu.idna == nullptr) {
        return fail(std::string(kUnavailable));
    }
    return uts46_into_buffer(domain, [&](std::string& out) {
        IcuStatus status = 0;
        IcuIdnaInfo info;
        const std::int32_t length =
            icu.name_to_ascii(icu.idna, domain.data(), static_cast<std::int32_t>(domain.size()), out.data(),
                              static_cast<std::int32_t>(out.size()), &info, &status);
        using enum Uts46Pass::Outcome;
        if (status == kBufferOverflow) {
            return Uts46Pass{Overflow, length};
        }
        return Uts46Pass{status > 0 || (info.errors & ~kIgnoredErrors) != 0 ? Refused : Done, length};
    });
}

}  // namespace url_detail

Result<void> international_domains_supported()
{
    if (url_detail::engine().idna == nullptr) {
        return fail(std::string(url_detail::kUnavailable));
    }
    return {};
}

}  // namespace velquora::base
