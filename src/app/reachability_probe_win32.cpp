/*
 * Tests through Winsock whether a TCP connection to the first resolved address can be opened in
 * time. A non-blocking connect is started and select waits for its outcome; every failure gives
 * false. The Winsock scope is declared first, so it ends after all socket calls. The address list
 * and the socket are released by hand, so code added between their creation and release must not
 * return early.
 */
#include "app/reachability_probe.hpp"

#include <string>

#include <winsock2.h>
#include <ws2tcpip.h>

namespace velquora::app {
namespace {

// Winsock must be started once per user of it; this scope starts and ends it around the probe.
class WinsockScope {
  public:
    WinsockScope()
    {
        WSADATA data;
        ok_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    WinsockScope(const WinsockScope&) = delete;
    WinsockScope& operator=(const WinsockScope&) = delete;
    ~WinsockScope()
    {
        // Only a successful start may be paired with a cleanup call.
        if (ok_)
            WSACleanup();
    }
    bool ok() const { return ok_; }

  private:
    bool ok_ = false;
};

}  // namespace

bool service_reachable(const ProbeTarget& target, std::chrono::milliseconds timeout)
{
    const WinsockScope winsock;
    if (!winsock.ok())
        return false;

    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_family = AF_UNSPEC;
    addrinfo* list = nullptr;
    const std::string port = std::to_string(target.port);
    if (getaddrinfo(target.host.c_str(), port.c_str(), &hints, &list) != 0 || list == nullptr)
        return false;

    bool reachable = false;
    const SOCKET sock = ::socket(list->ai_family, list->ai_socktype, list->ai_protocol);
    if (sock != INVALID_SOCKET) {
        u_long non_blocking = 1;
        ioctlsocket(sock, FIONBIO, &non_blocking);
        const int started = ::connect(sock, list->ai_addr, static_cast<int>(list->ai_addrlen));
        if (started == 0) {
            reachable = true;
        } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
            // Winsock reports a completed connection in the write set but a failed one in the
            // except set. Without the second set, a refusal would go unnoticed until the timeout
            // ran out.
            fd_set writable;
            fd_set failed;
            FD_ZERO(&writable);
            FD_ZERO(&failed);
            FD_SET(sock, &writable);
            FD_SET(sock, &failed);
            // Whole seconds and the remainder in microseconds: 2500 ms becomes 2 s and 500000 µs.
            timeval wait{static_cast<long>(timeout.count() / 1000),
                         static_cast<long>((timeout.count() % 1000) * 1000)};
            // Winsock ignores the first argument. A positive result may come from the failed set
            // alone, hence the extra look at the writable one.
            reachable = ::select(0, nullptr, &writable, &failed, &wait) > 0 && FD_ISSET(sock, &writable);
        }
        closesocket(sock);
    }
    freeaddrinfo(list);
    return reachable;
}

}  // namespace velquora::app
