// The Linux hand-off between two claims of one process: flock treats each open of
// the lock file as its own holder, so a second claim here meets the first exactly
// as a second process would.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "desktop/single_instance_claim.hpp"
#include "environment.hpp"

namespace velquora::desktop {
namespace {

constexpr std::string_view identifier = "org.example.claimtest";

struct Received {
    std::mutex mutex;
    std::vector<std::string> data;
    void add(std::string_view text)
    {
        const std::lock_guard lock(mutex);
        data.emplace_back(text);
    }
    std::vector<std::string> all()
    {
        const std::lock_guard lock(mutex);
        return data;
    }
};

class SingleInstanceClaim : public ::testing::Test {
  protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/velquora-runtime-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        runtime_ = pattern;
        environment_ = std::make_unique<test::ScopedEnvironment>(
            std::vector<std::pair<std::string, std::string>>{{"XDG_RUNTIME_DIR", runtime_.string()}});
    }
    void TearDown() override
    {
        environment_.reset();
        std::filesystem::remove_all(runtime_);
    }

    [[nodiscard]] std::filesystem::path folder() const { return runtime_ / identifier; }
    [[nodiscard]] std::filesystem::path socket_path() const { return folder() / "org.example.claimtest-siw"; }

    Claim first(Received& received)
    {
        auto claim =
            claim_instance(identifier, "unused", [&received](std::string_view data) { received.add(data); });
        EXPECT_EQ(claim.outcome, ClaimOutcome::first);
        EXPECT_NE(claim.lock, nullptr);
        return claim;
    }

    std::filesystem::path runtime_;
    std::unique_ptr<test::ScopedEnvironment> environment_;
};

// Connects to the running copy's socket and sends one message; the answer byte,
// or -1 when the connection was closed without one.
int send_raw(const std::filesystem::path& path, std::uint64_t marker, std::string_view data)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -2;
    }
    unsigned char head[12] = {};
    for (int i = 0; i < 8; ++i)
        head[i] = static_cast<unsigned char>(marker >> (8 * i));
    for (int i = 0; i < 4; ++i)
        head[8 + i] = static_cast<unsigned char>(data.size() >> (8 * i));
    (void)!::send(fd, head, sizeof head, MSG_NOSIGNAL);
    (void)!::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    unsigned char answer = 0;
    const auto got = ::recv(fd, &answer, 1, 0);
    ::close(fd);
    return got == 1 ? answer : -1;
}

TEST_F(SingleInstanceClaim, SecondClaimHandsItsDataOverAndWaitsForTheHandler)
{
    Received received;
    std::atomic<bool> handled{false};
    auto running = claim_instance(identifier, "unused", [&](std::string_view data) {
        // The sender must still be waiting while the handler runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        received.add(data);
        handled = true;
    });
    ASSERT_EQ(running.outcome, ClaimOutcome::first);

    struct stat info {};
    ASSERT_EQ(::stat(folder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700U);

    const std::string data("/work|/app|velquora://x\0", 24);
    const auto second =
        claim_instance(identifier, data, [](std::string_view) { FAIL() << "not the first copy"; });
    EXPECT_EQ(second.outcome, ClaimOutcome::handed_over);
    EXPECT_EQ(second.lock, nullptr);
    EXPECT_TRUE(handled.load());
    EXPECT_EQ(received.all(), std::vector<std::string>{data});

    // Another marker is answered and ignored.
    EXPECT_EQ(send_raw(socket_path(), 7, std::string("x\0", 2)), 1);
    EXPECT_EQ(received.all().size(), 1U);

    // Once the running copy lets go, the next start is the first again.
    running.lock.reset();
    EXPECT_FALSE(std::filesystem::exists(socket_path()));
    Received again;
    EXPECT_NE(first(again).lock, nullptr);
}

TEST_F(SingleInstanceClaim, StaleSocketOfADeadCopyIsTakenOver)
{
    std::filesystem::create_directories(folder());
    std::filesystem::permissions(folder(), std::filesystem::perms::owner_all);
    {
        // A copy that died: its socket file is still there, nobody listens.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket_path().c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    Received received;
    auto running = first(received);
    EXPECT_EQ(claim_instance(identifier, std::string("|/app\0", 6), {}).outcome, ClaimOutcome::handed_over);
    EXPECT_EQ(received.all().size(), 1U);
}

TEST_F(SingleInstanceClaim, LockHeldWithoutSocketRunsIndependently)
{
    // A copy still starting: it holds the lock, its socket is not there yet.
    std::filesystem::create_directories(folder());
    std::filesystem::permissions(folder(), std::filesystem::perms::owner_all);
    const int lock = ::open((folder() / "org.example.claimtest-sim").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    const auto claim = claim_instance(identifier, "x", {});
    EXPECT_EQ(claim.outcome, ClaimOutcome::independent);
    EXPECT_EQ(claim.lock, nullptr);
    ::close(lock);
}

TEST_F(SingleInstanceClaim, AFolderOthersCanEnterIsNotUsed)
{
    std::filesystem::create_directories(folder());
    ::chmod(folder().c_str(), 0755);
    const auto claim = claim_instance(identifier, "x", {});
    // Counted as the first copy, but without a lock: no hand-off reaches it.
    EXPECT_EQ(claim.outcome, ClaimOutcome::first);
    EXPECT_EQ(claim.lock, nullptr);
    EXPECT_FALSE(std::filesystem::exists(socket_path()));
}

TEST_F(SingleInstanceClaim, AnotherUsersConnectionIsRefusedUnread)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "connecting as another user needs root here: an unprivileged user namespace maps "
                        "only our own uid, which SO_PEERCRED reports unchanged";
    Received received;
    auto running = first(received);
    // Let the other user reach the socket at all, so that only the peer check stands.
    ::chmod(runtime_.c_str(), 0711);
    ::chmod(folder().c_str(), 0711);
    ::chmod(socket_path().c_str(), 0666);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int answer = send_raw(socket_path(), 1542, std::string("|/intruder\0", 11));
        ::_exit(answer == -1 ? 0 : answer == -2 ? 4 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: could not change user, 4: could not connect, 5: answered";
    EXPECT_TRUE(received.all().empty());
    // Our own user still gets through.
    EXPECT_EQ(send_raw(socket_path(), 1542, std::string("|/app\0", 6)), 1);
    EXPECT_EQ(received.all().size(), 1U);
}

}  // namespace
}  // namespace velquora::desktop
