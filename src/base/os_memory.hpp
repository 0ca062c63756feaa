#pragma once
// Blocks of memory from the system's page allocator, for ByteBuffer. Blocks come
// committed; small ones already populated, so that writing them does not fault
// page by page, large ones on huge pages where the system has them.

#include <cstddef>
#include <cstdint>

namespace velquora::base {

struct MemoryBlock {
    std::uint8_t* data = nullptr;  // null when the system refused
    std::size_t size = 0;          // usable bytes, at least what was asked for
};

// A new block of at least `bytes` (more than zero) bytes.
MemoryBlock allocate_memory(std::size_t bytes);
// Grows the block to at least `bytes` bytes, contents kept; it may move. On
// failure (false) `block` still names a valid block of its old size and contents,
// though possibly at a new place.
bool grow_memory(MemoryBlock& block, std::size_t bytes);
void free_memory(MemoryBlock block) noexcept;

}  // namespace velquora::base
