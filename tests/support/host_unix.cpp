// The build machine is this machine: its programs are started directly.

#include <csignal>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host.hpp"

extern char** environ;

namespace velquora::test {
namespace {

struct Child {
    pid_t pid = -1;
    int input = -1;   // write end of its standard input
    int output = -1;  // read end of its standard output
};

// Starts a program with pipes on its standard input and output. If it cannot be started, both
// pipes are closed and pid is -1; otherwise the caller owns the two ends and must wait for the
// process.
Child spawn(const std::vector<std::string>& argv)
{
    int to_child[2];
    int from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // If the child kept the write end of its own input, it would never see that input end.
    posix_spawn_file_actions_addclose(&actions, to_child[1]);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
    std::vector<char*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    // The argument array has to end with a null pointer.
    args.push_back(nullptr);
    Child child;
    const int spawned = posix_spawnp(&child.pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends; while it held the write end, reading the output would
    // never reach its end.
    close(to_child[0]);
    close(from_child[1]);
    child.input = to_child[1];
    child.output = from_child[0];
    if (spawned != 0) {
        close(child.input);
        close(child.output);
        child.pid = -1;
    }
    return child;
}

}  // namespace

bool on_windows()
{
    return false;
}

bool under_wine()
{
    return false;
}

std::optional<std::string> host_unavailable()
{
    return std::nullopt;
}

std::string host_path(const std::filesystem::path& path)
{
    return path.string();
}

HostResult run_host(const std::vector<std::string>& argv)
{
    Child child = spawn(argv);
    if (child.pid < 0) {
        return {};
    }
    // Nothing is sent, so a program that reads its input sees the end at once.
    close(child.input);
    HostResult result;
    char buffer[65536];
    ssize_t n = 0;
    // All output is read before waiting, because a child blocked on a full pipe would never exit.
    while ((n = read(child.output, buffer, sizeof buffer)) > 0) {
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    close(child.output);
    int status = 0;
    waitpid(child.pid, &status, 0);
    // Death by a signal is reported as a shell does it: SIGTERM, 15, gives 143.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

struct HostProcess::State {
    Child child;
};

HostProcess::HostProcess(const std::vector<std::string>& argv) : state_(new State{spawn(argv)})
{
    if (state_->child.pid < 0) {
        delete state_;
        throw std::runtime_error("cannot start " + argv.front());
    }
    char c = 0;
    // Stops at the newline or when the output ends, whichever comes first.
    while (read(state_->child.output, &c, 1) == 1 && c != '\n') {
        first_line_.push_back(c);
    }
    close(state_->child.output);
    // The destructor does not run for an object whose constructor throws, so everything is
    // released here.
    if (first_line_.empty()) {
        close(state_->child.input);
        kill(state_->child.pid, SIGTERM);
        waitpid(state_->child.pid, nullptr, 0);
        delete state_;
        throw std::runtime_error(argv.back() + " did not start");
    }
}

HostProcess::~HostProcess()
{
    close(state_->child.input);
    kill(state_->child.pid, SIGTERM);
    // Waiting collects the exit status, so no zombie process stays behind.
    waitpid(state_->child.pid, nullptr, 0);
    delete state_;
}

int closed_port()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero, so the system picks a free one, which getsockname then reports.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

}  // namespace velquora::test
