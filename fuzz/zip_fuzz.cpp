// Update archives: extraction of any bytes never writes outside its folder. The
// folder is private to this process and emptied after every run; small limits keep
// a decompression bomb from filling the disk.
#include <filesystem>
#include <string>
#include <unistd.h>

#include "fuzz_input.hpp"
#include "update/zip_extract.hpp"

using namespace velquora;

namespace {

const std::filesystem::path& scratch()
{
    static const std::filesystem::path root = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "velquora-zip-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            fuzz::finding();
        return std::filesystem::path(pattern);
    }();
    return root;
}

// Every entry below root is inside `inside`; the rest of root holds only `inside`.
bool only_inside(const std::filesystem::path& root, const std::filesystem::path& inside)
{
    for (const auto& entry : std::filesystem::directory_iterator(root))
        if (entry.path() != inside)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto& root = scratch();
    const auto folder = root / "out";
    std::filesystem::create_directories(folder);
    (void)update::extract_zip({data, size}, folder, {.max_total_bytes = 1 << 20, .max_entries = 64});
    if (!only_inside(root, folder))
        fuzz::finding();
    std::filesystem::remove_all(folder);
    return 0;
}
