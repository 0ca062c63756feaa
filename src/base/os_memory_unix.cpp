// Memory blocks from the system on Linux: anonymous mappings. Small ones are
// populated at once (MADV_POPULATE_WRITE): in a virtual machine a fault per 4 KiB
// page costs more than the copy that fills it. Large ones start on a huge-page
// boundary, are marked for transparent huge pages and fault in 2 MiB at a time as
// they are written. Populating those up front would stall the transfer filling
// them for the whole block, and where the host reclaims freed guest memory that
// is hundreds of milliseconds per few hundred MiB; faulted in as written, the
// cost overlaps with the wait for the network.

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "base/os_memory.hpp"

namespace velquora::base {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t page_size()
{
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

// `bytes` rounded up to a multiple of `unit` (a power of two); 0 on overflow.
std::size_t round_up(std::size_t bytes, std::size_t unit)
{
    if (bytes > std::numeric_limits<std::size_t>::max() - (unit - 1)) {
        return 0;
    }
    return (bytes + unit - 1) & ~(unit - 1);
}

// The unit a block of `bytes` is sized in.
std::size_t unit_for(std::size_t bytes)
{
    return bytes >= kHugePage ? kHugePage : page_size();
}

void* map_anonymous(std::size_t bytes)
{
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void advise_huge(void* block, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    if (bytes >= kHugePage) {
        ::madvise(block, bytes, MADV_HUGEPAGE);  // a hint: refused, it changes nothing
    }
#else
    (void)block;
    (void)bytes;
#endif
}

// Backs the range with memory now. False only when the system is out of memory;
// a kernel without the request leaves the pages to be faulted in as written.
bool populate(void* start, std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    if (::madvise(start, bytes, MADV_POPULATE_WRITE) != 0) {
        return errno != ENOMEM && errno != EFAULT && errno != EHWPOISON;
    }
#else
    (void)start;
    (void)bytes;
#endif
    return true;
}

}  // namespace

MemoryBlock allocate_memory(std::size_t bytes)
{
    const std::size_t unit = unit_for(bytes);
    const std::size_t size = round_up(bytes, unit);
    if (size == 0 || size > std::numeric_limits<std::size_t>::max() - unit) {
        return {};
    }
    std::uint8_t* start = nullptr;
    if (unit == kHugePage) {
        // One huge page more than needed, so that an aligned start exists inside;
        // the ends outside the aligned range are given back.
        auto* raw = static_cast<std::uint8_t*>(map_anonymous(size + kHugePage));
        if (raw == nullptr) {
            return {};
        }
        const auto address = reinterpret_cast<std::uintptr_t>(raw);
        start = reinterpret_cast<std::uint8_t*>((address + kHugePage - 1) & ~(kHugePage - 1));
        const auto head = static_cast<std::size_t>(start - raw);
        if (head > 0) {
            ::munmap(raw, head);
        }
        ::munmap(start + size, kHugePage - head);
        advise_huge(start, size);
    } else {
        start = static_cast<std::uint8_t*>(map_anonymous(size));
        if (start == nullptr) {
            return {};
        }
    }
    if (unit != kHugePage && !populate(start, size)) {
        ::munmap(start, size);
        return {};
    }
    return {start, size};
}

bool grow_memory(MemoryBlock& block, std::size_t bytes)
{
    if (bytes <= block.size) {
        return true;
    }
    const std::size_t unit = unit_for(bytes);
    const std::size_t size = round_up(bytes, unit);
    if (size == 0) {
        return false;
    }
    // The kernel moves the pages, not their contents, when the block cannot grow
    // where it is.
    void* moved = ::mremap(block.data, block.size, size, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) {
        return false;
    }
    auto* start = static_cast<std::uint8_t*>(moved);
    advise_huge(start, size);
    if (unit != kHugePage && !populate(start + block.size, size - block.size)) {
        // Back to the old size, at the new place.
        ::munmap(start + block.size, size - block.size);
        block.data = start;
        return false;
    }
    block = {start, size};
    return true;
}

void free_memory(MemoryBlock block) noexcept
{
    if (block.data != nullptr) {
        ::munmap(block.data, block.size);
    }
}

}  // namespace velquora::base
