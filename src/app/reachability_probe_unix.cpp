/*
 * Tests whether a TCP connection to a host and port can be opened in time, without sending any
 * data. The name is resolved first, then a non-blocking socket starts connecting, and poll waits
 * until the attempt settles or the time is up. Failures from lookup to refusal all come back as
 * the same false. The address list and the socket sit in owning wrappers, so each early return
 * releases them.
 */
#include "app/reachability_probe.hpp"

#include <cerrno>
#include <memory>
#include <string>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velquora::app {
namespace {

struct AddrInfoDeleter {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

class Socket {
  public:
    explicit Socket(int fd) : fd_(fd) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int fd() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

bool service_reachable(const ProbeTarget& target, std::chrono::milliseconds timeout)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_family = AF_UNSPEC;
    addrinfo* raw = nullptr;
    const std::string port = std::to_string(target.port);
    if (getaddrinfo(target.host.c_str(), port.c_str(), &hints, &raw) != 0 || raw == nullptr)
        return false;
    const std::unique_ptr<addrinfo, AddrInfoDeleter> list(raw);

    // Only the first address counts, whatever its family.
    const addrinfo& first = *list;
    // Non-blocking mode makes connect return at once, so the wait below can be bounded;
    // close-on-exec keeps the descriptor out of programs started meanwhile.
    const Socket sock(
        ::socket(first.ai_family, first.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, first.ai_protocol));
    if (sock.fd() < 0)
        return false;
    if (::connect(sock.fd(), first.ai_addr, first.ai_addrlen) == 0)
        return true;
    if (errno != EINPROGRESS)
        return false;

    pollfd waiting{sock.fd(), POLLOUT, 0};
    // A fixed deadline lets a poll interrupted by a signal resume with the remainder: of 3000 ms,
    // an interruption after 1000 leaves about 2000.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A negative value would make poll wait without limit, so an expired deadline has to end
        // the loop here.
        if (left.count() <= 0)
            return false;
        const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready > 0)
            break;
        if (ready == 0 || errno != EINTR)
            return false;
    }
    // Poll also wakes up for a refused connection, so readiness proves nothing yet; SO_ERROR holds
    // the outcome, with 0 for connected.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(sock.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return false;
    return error == 0;
}

}  // namespace velquora::app
