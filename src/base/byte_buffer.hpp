#pragma once
// A growable buffer for large byte payloads such as update packages. Its memory
// comes straight from the system's page allocator, on huge pages where the system
// has them: filling a buffer sized from a declared length then costs one copy per
// byte and a fault per 2 MiB rather than per 4 KiB page, which for hundreds of MiB
// is most of the difference to streaming to nowhere.

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/error.hpp"

namespace velquora::base {

class ByteBuffer {
  public:
    ByteBuffer() noexcept = default;
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ~ByteBuffer();

    // Makes room for `capacity` bytes in all, keeping the contents; never shrinks.
    // Fails with "Cannot allocate {} bytes of memory" when the system refuses.
    Result<void> reserve(std::size_t capacity);
    // Appends the bytes, growing the room geometrically when they do not fit.
    Result<void> append(std::span<const std::uint8_t> bytes);

    [[nodiscard]] const std::uint8_t* data() const noexcept { return data_; }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] std::size_t capacity() const noexcept { return capacity_; }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
    [[nodiscard]] std::span<const std::uint8_t> bytes() const noexcept { return {data_, size_}; }
    operator std::span<const std::uint8_t>() const noexcept
    {
        return bytes();
    }  // NOLINT: a view, like a container's

  private:
    void release() noexcept;

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace velquora::base
