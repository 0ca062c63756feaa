// The session's one copy on Linux. In $XDG_RUNTIME_DIR/<identifier>, a folder only
// the user may enter: "<id>-sim", a lock file whose flock marks the running copy
// (released by the kernel however the copy ends), and "<id>-siw", the socket the
// running copy accepts hand-offs on. A socket left by a copy that died is stale by
// definition once its lock is free, so the new holder replaces it.
//
// One hand-off: the sender writes the marker (8 bytes, little-endian), the data's
// length (4 bytes, little-endian) and the data; the running copy answers one byte,
// 1, after its handler has returned. Connections from another user are closed
// unread (SO_PEERCRED), and so is a sender that stalls.

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "desktop/single_instance_claim.hpp"

namespace velquora::desktop {
namespace {

// Longer hand-offs are refused: no command line comes near it.
constexpr std::uint32_t max_data = 1U << 20;
// A sender that stops mid-message is dropped after this long, so that it cannot
// hold up hand-offs from others.
constexpr int stalled_sender_seconds = 30;

class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] bool valid() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

bool write_all(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool read_all(int fd, void* data, std::size_t size)
{
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::recv(fd, bytes, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

std::array<unsigned char, 12> header(std::uint64_t marker, std::uint32_t length)
{
    std::array<unsigned char, 12> bytes{};
    for (std::size_t i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(marker >> (8 * i));
    for (std::size_t i = 0; i < 4; ++i)
        bytes[8 + i] = static_cast<unsigned char>(length >> (8 * i));
    return bytes;
}

bool same_user(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

// The user's private folder for this application: created 0700, or an existing one
// that is a real folder of this user that nobody else can enter.
std::optional<std::filesystem::path> private_folder(std::string_view identifier)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/')
        return std::nullopt;
    std::filesystem::path folder = std::filesystem::path(runtime) / identifier;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) != 0)
        return std::nullopt;
    return folder;
}

std::optional<sockaddr_un> socket_address(const std::filesystem::path& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto& text = path.native();
    if (text.size() >= sizeof address.sun_path)
        return std::nullopt;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

// The running copy's end: accepts one connection at a time on its own thread.
class SocketLock final : public InstanceLock {
  public:
    SocketLock(Fd lock, Fd listener, std::filesystem::path socket_path, HandoffReceiver receiver)
        : lock_(std::move(lock)), listener_(std::move(listener)), wake_(::eventfd(0, EFD_CLOEXEC)),
          socket_path_(std::move(socket_path)), receiver_(std::move(receiver))
    {
        thread_ = std::thread([this] { serve(); });
    }

    ~SocketLock() override
    {
        const std::uint64_t one = 1;
        if (wake_.valid())
            (void)!::write(wake_.get(), &one, sizeof one);
        thread_.join();
        // Still under the lock: no other copy can have put its socket here.
        ::unlink(socket_path_.c_str());
    }

  private:
    void serve()
    {
        for (;;) {
            std::array<pollfd, 2> fds{{{listener_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}}};
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if ((fds[1].revents & POLLIN) != 0)
                return;
            if ((fds[0].revents & POLLIN) == 0)
                continue;
            Fd peer(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (peer.valid() && same_user(peer.get()))
                handle(peer.get());
        }
    }

    void handle(int fd)
    {
        const timeval limit{stalled_sender_seconds, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        std::array<unsigned char, 12> bytes{};
        if (!read_all(fd, bytes.data(), bytes.size()))
            return;
        std::uint64_t marker = 0;
        std::uint32_t length = 0;
        for (std::size_t i = 0; i < 8; ++i)
            marker |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
        for (std::size_t i = 0; i < 4; ++i)
            length |= static_cast<std::uint32_t>(bytes[8 + i]) << (8 * i);
        if (length > max_data)
            return;
        std::string data(length, '\0');
        if (!read_all(fd, data.data(), data.size()))
            return;
        if (marker == handoff_marker)
            receiver_(data);
        const unsigned char answer = 1;
        (void)write_all(fd, &answer, 1);
    }

    Fd lock_;
    Fd listener_;
    Fd wake_;
    std::filesystem::path socket_path_;
    HandoffReceiver receiver_;
    std::thread thread_;
};

// Sends the data to the running copy and waits for its answer; false when no copy
// could be reached.
bool hand_over(const sockaddr_un& address, std::string_view data)
{
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid() || ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return false;
    if (!same_user(fd.get()))
        return false;
    const auto head = header(handoff_marker, static_cast<std::uint32_t>(data.size()));
    if (!write_all(fd.get(), head.data(), head.size()) || !write_all(fd.get(), data.data(), data.size()))
        return false;
    // The answer's value does not matter, only that the handler has run.
    unsigned char answer = 0;
    (void)read_all(fd.get(), &answer, 1);
    return true;
}

}  // namespace

Claim claim_instance(std::string_view identifier, std::string_view data, HandoffReceiver receiver)
{
    const auto folder = private_folder(identifier);
    if (!folder)
        return {ClaimOutcome::first, nullptr};
    const auto lock_path = *folder / instance_mutex_name(identifier);
    const auto socket_path = *folder / instance_window_name(identifier);
    const auto address = socket_address(socket_path);
    if (!address)
        return {ClaimOutcome::first, nullptr};

    Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock.valid())
        return {ClaimOutcome::first, nullptr};
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            return {ClaimOutcome::first, nullptr};
        return {hand_over(*address, data) ? ClaimOutcome::handed_over : ClaimOutcome::independent, nullptr};
    }

    ::unlink(socket_path.c_str());
    Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener.valid() ||
        ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        ::listen(listener.get(), 16) != 0)
        return {ClaimOutcome::first, nullptr};
    return {ClaimOutcome::first, std::make_unique<SocketLock>(std::move(lock), std::move(listener),
                                                              socket_path, std::move(receiver))};
}

}  // namespace velquora::desktop
