#include "base/os_random.hpp"

#include <cerrno>
#include <system_error>

#include <sys/random.h>

namespace velquora::base {

Result<void> fill_random(std::span<std::byte> buffer)
{
    // getrandom may return fewer bytes than asked (large requests, signals) or fail
    // with EINTR before the pool is ready; both just mean "ask again for the rest".
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const ssize_t n = ::getrandom(buffer.data() + filled, buffer.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail("the system random source failed: {}", std::system_category().message(errno));
        }
        filled += static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace velquora::base
