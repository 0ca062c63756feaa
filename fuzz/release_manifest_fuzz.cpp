// Release manifests as an update server sends them: JSON text, then the manifest
// in either form, then the entry of each platform this program asks for.
#include "base/json.hpp"
#include "fuzz_input.hpp"
#include "update/release_manifest.hpp"

using namespace velquora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto json = base::parse_json(fuzz::as_text(data, size));
    if (!json)
        return 0;
    const auto manifest = update::ReleaseManifest::from_json(*json);
    if (!manifest)
        return 0;
    for (const std::string_view key : {"windows-x86_64", "windows-x86_64-msi", "linux-x86_64", ""})
        if (const auto entry = manifest->entry_for(key); entry && entry->url.href().empty())
            fuzz::finding();
    (void)manifest->version.to_string();
    return 0;
}
