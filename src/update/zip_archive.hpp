#pragma once
// Reads a zip archive held in memory: its central directory, then each entry's
// bytes through zlib's raw inflate, checked against the size and CRC-32 the
// directory gives. Only stored and deflated entries are read; update packages
// use nothing else.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace velquora::update {

struct ZipEntry {
    std::string name;  // UTF-8 whatever the archive's own encoding was
    bool is_unix_symlink = false;
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;
    std::uint64_t data_offset = 0;  // of the entry's bytes, past its local header
};

// The entries in the order of the central directory. Archives with more than
// `max_entries` entries, on several disks, with encrypted entries, or whose
// headers point outside the bytes are refused.
base::Result<std::vector<ZipEntry>> read_zip_directory(std::span<const std::uint8_t> archive,
                                                       std::uint64_t max_entries);

// One entry's unpacked bytes, a piece at a time.
class ZipEntryReader {
  public:
    ZipEntryReader(std::span<const std::uint8_t> archive, const ZipEntry& entry);
    ~ZipEntryReader();
    ZipEntryReader(const ZipEntryReader&) = delete;
    ZipEntryReader& operator=(const ZipEntryReader&) = delete;

    // Fills the start of `out`; 0 means the entry is complete and its size and
    // CRC-32 are as declared.
    base::Result<std::size_t> read(std::span<std::uint8_t> out);

  private:
    struct Inflater;  // zlib's stream, for deflated entries
    base::Result<std::size_t> inflate_into(std::span<std::uint8_t> out);
    base::Result<std::size_t> finish();

    const ZipEntry& entry_;
    std::span<const std::uint8_t> input_;  // the entry's bytes not yet taken
    std::unique_ptr<Inflater> inflater_;
    bool ended_ = false;
    std::uint64_t produced_ = 0;
    std::uint32_t crc_ = 0;
};

}  // namespace velquora::update
