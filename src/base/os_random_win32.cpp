#include "base/os_random.hpp"

#include <algorithm>
#include <cstdint>

#include <windows.h>

namespace velquora::base {

namespace {

// ProcessPrng (bcryptprimitives.dll) is the documented process-wide generator behind
// the system's random APIs; it is in no SDK header, so it is declared here and looked
// up at run time. BCryptGenRandom with the system-preferred generator serves where the
// DLL or the export is missing.
using ProcessPrngFn = BOOL(WINAPI*)(PBYTE data, SIZE_T size);
using BCryptGenRandomFn = LONG(WINAPI*)(void* algorithm, PUCHAR buffer, ULONG size, ULONG flags);
constexpr ULONG bcrypt_use_system_preferred_rng = 0x00000002;

struct RandomSource {
    ProcessPrngFn process_prng = nullptr;
    BCryptGenRandomFn bcrypt_gen_random = nullptr;
};

template <typename Fn> Fn lookup(const wchar_t* dll, const char* name)
{
    HMODULE module = ::LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) {
        return nullptr;
    }
    FARPROC proc = ::GetProcAddress(module, name);
    if (proc == nullptr) {
        ::FreeLibrary(module);
        return nullptr;
    }
    // The module stays loaded for the life of the process, as the pointer is kept.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

RandomSource load_source()
{
    RandomSource source;
    source.process_prng = lookup<ProcessPrngFn>(L"bcryptprimitives.dll", "ProcessPrng");
    if (source.process_prng == nullptr) {
        source.bcrypt_gen_random = lookup<BCryptGenRandomFn>(L"bcrypt.dll", "BCryptGenRandom");
    }
    return source;
}

}  // namespace

Result<void> fill_random(std::span<std::byte> buffer)
{
    // Resolved once, then read-only.
    static const RandomSource source = load_source();
    auto* data = reinterpret_cast<PBYTE>(buffer.data());
    if (source.process_prng != nullptr) {
        // Documented never to fail.
        source.process_prng(data, buffer.size());
        return {};
    }
    if (source.bcrypt_gen_random == nullptr) {
        return fail("the system random source is not available: neither ProcessPrng nor BCryptGenRandom "
                    "could be loaded");
    }
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const auto chunk = static_cast<ULONG>(std::min<std::size_t>(buffer.size() - filled, 0x1000'0000));
        const LONG status =
            source.bcrypt_gen_random(nullptr, data + filled, chunk, bcrypt_use_system_preferred_rng);
        if (status < 0) {
            return fail("the system random source failed: BCryptGenRandom returned NTSTATUS 0x{:08X}",
                        static_cast<std::uint32_t>(status));
        }
        filled += chunk;
    }
    return {};
}

}  // namespace velquora::base
