#pragma once
// Unpacks an update archive into a folder of its own, refusing anything that
// would land outside it and stopping at a size limit.

#include <cstdint>
#include <span>

#include "base/error.hpp"
#include "base/path.hpp"

namespace velquora::update {

struct ZipLimits {
    std::uint64_t max_total_bytes = std::uint64_t{4} << 30;  // 4 GiB unpacked
    std::uint64_t max_entries = 65536;
};

// Extracts every entry of `archive` below `folder`. Entries whose names are
// absolute, carry a drive or stream name (":"), or climb out with "..", and
// symbolic links, are refused, as is an archive that unpacks beyond the limits.
// Unreadable archives fail with the archive reader's message.
base::Result<void> extract_zip(std::span<const std::uint8_t> archive, const base::Path& folder,
                               const ZipLimits& limits = {});

}  // namespace velquora::update
