#pragma once
// The build machine's own programs, for tests: the tools that results are compared
// with (node, b2sum, openssl) and the servers tests talk to (Python on loopback).
// Test programs built for Windows run under Wine on the same Linux machine, and reach
// these programs there; on a real Windows machine there is none.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velquora::test {

// Where this test program runs: a Windows build (under Wine or not), and Wine.
bool on_windows();
bool under_wine();

// Why the build machine's programs cannot be run from here; nothing when they can.
std::optional<std::string> host_unavailable();

// A path of this program's file system as the build machine's programs name it.
std::string host_path(const std::filesystem::path& path);

struct HostResult {
    int status = -1;     // the exit status; -1 when the program could not be started
    std::string output;  // its standard output
};

// Runs a program of the build machine (looked up on its PATH) with these arguments
// and waits for it. Its standard error is dropped.
HostResult run_host(const std::vector<std::string>& argv);

// Like run_host, but a failure to start or a non-zero status throws, so that a broken
// fixture shows as such rather than as a wrong result.
std::string must_run_host(const std::vector<std::string>& argv);

// A program of the build machine that runs until this object goes (a test server):
// it runs until its standard input closes, and its first line of output is what it
// tells the test (its port).
class HostProcess {
  public:
    explicit HostProcess(const std::vector<std::string>& argv);
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;
    ~HostProcess();

    [[nodiscard]] const std::string& first_line() const { return first_line_; }

  private:
    struct State;
    State* state_;
    std::string first_line_;
};

// A loopback port with nothing listening on it: bound, then released.
int closed_port();

}  // namespace velquora::test
