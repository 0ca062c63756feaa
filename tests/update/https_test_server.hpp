#pragma once
// Starts tests/update/https_server.py on loopback with a certificate from a CA
// made for this run, and stops it again.

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.hpp"

extern char** environ;

namespace velquora::test {

// A throwaway certificate authority, and a server certificate for 127.0.0.1 and
// localhost that it signs.
class TestCertificates {
  public:
    explicit TestCertificates(const std::filesystem::path& folder) : folder_(folder)
    {
        make_ca("ca", "Velquora Test CA");
        make_ca("other-ca", "Unrelated Test CA");
        write_file(folder_ / "server.ext", "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                           "basicConstraints=CA:FALSE\n"
                                           "extendedKeyUsage=serverAuth\n");
        run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=localhost -keyout " +
            quoted(server_key()) + " -out " + quoted(folder_ / "server.csr"));
        run("openssl x509 -req -days 2 -in " + quoted(folder_ / "server.csr") + " -CA " + quoted(ca_file()) +
            " -CAkey " + quoted(folder_ / "ca.key") + " -CAcreateserial -extfile " +
            quoted(folder_ / "server.ext") + " -out " + quoted(server_cert()));
    }

    [[nodiscard]] std::filesystem::path ca_file() const { return folder_ / "ca.pem"; }
    [[nodiscard]] std::filesystem::path other_ca_file() const { return folder_ / "other-ca.pem"; }
    [[nodiscard]] std::filesystem::path server_cert() const { return folder_ / "server.pem"; }
    [[nodiscard]] std::filesystem::path server_key() const { return folder_ / "server.key"; }

  private:
    void make_ca(const std::string& name, const std::string& subject)
    {
        run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj '/CN=" +
            subject +
            "' -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign "
            "-keyout " +
            quoted(folder_ / (name + ".key")) + " -out " + quoted(folder_ / (name + ".pem")));
    }

    std::filesystem::path folder_;
};

// A Python test server as a child process. It serves until its standard input
// closes; its first line of standard output is what it tells the test (its port).
class ServerProcess {
  public:
    ServerProcess(const std::string& script, const std::vector<std::string>& args)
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
        posix_spawn_file_actions_addclose(&actions, to_child[1]);
        posix_spawn_file_actions_addclose(&actions, from_child[0]);
        const std::string interpreter = python();
        std::vector<const char*> argv{interpreter.c_str(), script.c_str()};
        for (const auto& arg : args) {
            argv.push_back(arg.c_str());
        }
        argv.push_back(nullptr);
        const int spawned = posix_spawnp(&pid_, interpreter.c_str(), &actions, nullptr,
                                         const_cast<char* const*>(argv.data()), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(to_child[0]);
        close(from_child[1]);
        keep_alive_ = to_child[1];
        if (spawned != 0) {
            close(from_child[0]);
            throw std::runtime_error("cannot start " + script);
        }
        char c = 0;
        while (read(from_child[0], &c, 1) == 1 && c != '\n') {
            first_line_.push_back(c);
        }
        close(from_child[0]);
        if (first_line_.empty()) {
            throw std::runtime_error(script + " did not start");
        }
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    ~ServerProcess()
    {
        close(keep_alive_);
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }

    [[nodiscard]] const std::string& first_line() const { return first_line_; }

  private:
    pid_t pid_ = -1;
    int keep_alive_ = -1;
    std::string first_line_;
};

// tests/update/https_server.py with its scenarios, trusted through a CA of its own.
class HttpsTestServer {
  public:
    HttpsTestServer()
        : certificates_(dir_.path()), root_(make_root(dir_.path())),
          process_(std::string(VELQUORA_SOURCE_DIR) + "/tests/update/https_server.py",
                   {"--cert", certificates_.server_cert().string(), "--key",
                    certificates_.server_key().string(), "--root", root_.string()}),
          port_(std::stoi(process_.first_line()))
    {
    }

    [[nodiscard]] std::string url(const std::string& path) const
    {
        return "https://127.0.0.1:" + std::to_string(port_) + path;
    }
    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] std::string ca_file() const { return certificates_.ca_file().string(); }
    [[nodiscard]] std::string other_ca_file() const { return certificates_.other_ca_file().string(); }
    // Files put here are served under /files/, /chunks/ and the other behaviours.
    [[nodiscard]] const std::filesystem::path& root() const { return root_; }
    void put(const std::string& name, std::string_view bytes) const { write_file(root_ / name, bytes); }

  private:
    static std::filesystem::path make_root(const std::filesystem::path& dir)
    {
        std::filesystem::create_directories(dir / "www");
        return dir / "www";
    }

    ScratchDir dir_;
    TestCertificates certificates_;
    std::filesystem::path root_;
    ServerProcess process_;
    int port_ = 0;
};

// A loopback port with nothing listening on it: bound, then released.
inline int closed_port()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

}  // namespace velquora::test
