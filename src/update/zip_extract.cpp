#include "update/zip_extract.hpp"

#include <memory>
#include <string>
#include <vector>

#include <zip.h>

#include "base/file_io.hpp"
#include "base/file_system.hpp"
#include "update/private_folder.hpp"

namespace velquora::update {
namespace {

using base::fail;
using base::Result;

constexpr std::uint8_t kOpsysUnix = 3;
constexpr std::uint32_t kUnixTypeMask = 0170000;
constexpr std::uint32_t kUnixSymlink = 0120000;

std::string zip_message(zip_error_t* error)
{
    return zip_error_strerror(error);
}

// The entry's path below the folder, or an error when it would escape it.
Result<base::Path> safe_relative_path(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.front() == '\\') {
        return fail("The update archive holds an entry with an absolute path: {}", name);
    }
    base::Path relative;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        const std::string_view part = name.substr(start, end - start);
        if (part == "..") {
            return fail("The update archive holds an entry outside its folder: {}", name);
        }
        if (part.find(':') != std::string_view::npos || part.find('\0') != std::string_view::npos) {
            return fail("The update archive holds an entry with a drive or stream name: {}", name);
        }
        if (!part.empty() && part != ".") {
            relative /= base::Path(part);
        }
        start = end + 1;
    }
    return relative;
}

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

}  // namespace

Result<void> extract_zip(std::span<const std::uint8_t> bytes, const base::Path& folder,
                         const ZipLimits& limits)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        const std::string message = zip_message(&error);
        zip_error_fini(&error);
        return fail(message);
    }
    std::unique_ptr<zip_t, ArchiveCloser> archive(
        zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) {
        zip_source_free(source);
        const std::string message = zip_message(&error);
        zip_error_fini(&error);
        return fail(message);
    }
    zip_error_fini(&error);

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0 || static_cast<std::uint64_t>(count) > limits.max_entries) {
        return fail("The update archive holds more than {} entries", limits.max_entries);
    }

    // Every name is checked before anything is written.
    std::vector<base::Path> targets;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (name == nullptr) {
            return fail(zip_strerror(archive.get()));
        }
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive.get(), static_cast<zip_uint64_t>(i), 0, &opsys,
                                             &attributes) == 0 &&
            opsys == kOpsysUnix && ((attributes >> 16) & kUnixTypeMask) == kUnixSymlink) {
            return fail("The update archive holds a symbolic link, which is not allowed: {}", name);
        }
        auto relative = safe_relative_path(name);
        if (!relative) {
            return std::unexpected(relative.error());
        }
        targets.push_back(std::move(*relative));
    }

    std::uint64_t written = 0;
    std::vector<char> buffer(std::size_t{1} << 16);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const std::string_view name = zip_get_name(archive.get(), index, ZIP_FL_ENC_GUESS);
        const base::Path target = folder / targets[index];
        const bool directory = name.ends_with('/') || name.ends_with('\\');
        if (auto made = base::create_folders(directory ? target : target.parent_path()); !made) {
            return made;
        }
        if (directory) {
            continue;
        }
        std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive.get(), index, 0));
        if (!entry) {
            return fail(zip_strerror(archive.get()));
        }
        auto out = base::FileWriter::create(target);
        if (!out) {
            return fail("{}: {}", out.error().text(), target.utf8());
        }
        for (;;) {
            const zip_int64_t n = zip_fread(entry.get(), buffer.data(), buffer.size());
            if (n < 0) {
                return fail(zip_error_strerror(zip_file_get_error(entry.get())));
            }
            if (n == 0) {
                break;
            }
            // Counted as it is unpacked: the sizes the archive declares are not trusted.
            written += static_cast<std::uint64_t>(n);
            if (written > limits.max_total_bytes) {
                return fail("The update archive unpacks to more than {} bytes", limits.max_total_bytes);
            }
            if (auto wrote = out->write(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
                !wrote) {
                return fail("{}: {}", wrote.error().text(), target.utf8());
            }
        }
        if (auto closed = out->close(); !closed) {
            return fail("{}: {}", closed.error().text(), target.utf8());
        }
    }
    return {};
}

}  // namespace velquora::update
