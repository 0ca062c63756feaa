// Memory blocks from the system on Windows: committed private memory from
// VirtualAlloc. Large pages need a privilege that programs do not have, so none
// are asked for; growing makes a new block and copies, which only happens for bodies of undeclared length.

#include <cstring>
#include <limits>

#include <windows.h>

#include "base/os_memory.hpp"

namespace velquora::base {
namespace {

constexpr std::size_t kUnit = std::size_t{64} << 10;  // the allocation granularity

std::size_t round_up(std::size_t bytes)
{
    if (bytes > std::numeric_limits<std::size_t>::max() - (kUnit - 1)) {
        return 0;
    }
    return (bytes + kUnit - 1) & ~(kUnit - 1);
}

}  // namespace

MemoryBlock allocate_memory(std::size_t bytes)
{
    const std::size_t size = round_up(bytes);
    if (size == 0) {
        return {};
    }
    void* start = ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (start == nullptr) {
        return {};
    }
    return {static_cast<std::uint8_t*>(start), size};
}

bool grow_memory(MemoryBlock& block, std::size_t bytes)
{
    if (bytes <= block.size) {
        return true;
    }
    const MemoryBlock bigger = allocate_memory(bytes);
    if (bigger.data == nullptr) {
        return false;
    }
    std::memcpy(bigger.data, block.data, block.size);
    free_memory(block);
    block = bigger;
    return true;
}

void free_memory(MemoryBlock block) noexcept
{
    if (block.data != nullptr) {
        ::VirtualFree(block.data, 0, MEM_RELEASE);
    }
}

}  // namespace velquora::base
