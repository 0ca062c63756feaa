/*
 * Owns one block from the page allocator and tracks how much of it is filled. append works out the
 * room it needs and asks reserve for it, which allocates the first block or grows the present one;
 * release gives the block back on destruction and before a move assignment. size_ counts the
 * filled bytes, capacity_ the block's whole size as the allocator reported it.
 */
#include "base/byte_buffer.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "base/os_memory.hpp"

namespace velquora::base {
namespace {

// The least room a growing buffer takes, so that small pieces do not each
// cost a trip to the page allocator.
constexpr std::size_t kMinimumGrowth = std::size_t{64} << 10;

std::unexpected<Error> cannot_allocate(std::size_t bytes)
{
    return fail("Cannot allocate {} bytes of memory", bytes);
}

}  // namespace

// The source is left null and zero, so its destructor frees nothing and it can be filled again.
ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0))
{
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept
{
    // Without this test, self-assignment would free the block and lose its contents.
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

ByteBuffer::~ByteBuffer()
{
    release();
}

void ByteBuffer::release() noexcept
{
    if (data_ != nullptr) {
        free_memory({data_, capacity_});
    }
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

Result<void> ByteBuffer::reserve(std::size_t capacity)
{
    if (capacity <= capacity_) {
        return {};
    }
    if (data_ == nullptr) {
        const MemoryBlock block = allocate_memory(capacity);
        if (block.data == nullptr) {
            return cannot_allocate(capacity);
        }
        data_ = block.data;
        capacity_ = block.size;
        return {};
    }
    MemoryBlock block{data_, capacity_};
    const bool grown = grow_memory(block, capacity);
    // Read back before the result is tested, so the members follow whatever grow_memory left in
    // the block, even on failure.
    data_ = block.data;
    capacity_ = block.size;
    if (!grown) {
        return cannot_allocate(capacity);
    }
    return {};
}

Result<void> ByteBuffer::append(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty()) {
        return {};
    }
    // Tested by subtraction, because the sum itself could wrap to a small number and pass the
    // capacity test below.
    if (bytes.size() > std::numeric_limits<std::size_t>::max() - size_) {
        return cannot_allocate(std::numeric_limits<std::size_t>::max());
    }
    const std::size_t needed = size_ + bytes.size();
    if (needed > capacity_) {
        // With 60000 bytes held in a capacity of 65536, appending 10000 needs 70000, and doubling
        // raises the request to 131072.
        std::size_t wanted = std::max(needed, kMinimumGrowth);
        if (capacity_ <= std::numeric_limits<std::size_t>::max() / 2) {
            wanted = std::max(wanted, capacity_ * 2);
        }
        if (auto grown = reserve(wanted); !grown) {
            // The doubled room may be more than the system gives; the exact need may not be.
            if (auto exact = reserve(needed); !exact) {
                return exact;
            }
        }
    }
    std::memcpy(data_ + size_, bytes.data(), bytes.size());
    size_ = needed;
    return {};
}

}  // namespace velquora::base
