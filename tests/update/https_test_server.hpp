#pragma once
// Starts tests/update/https_server.py on loopback with a certificate from a CA
// made for this run, and stops it again.

#include <string>
#include <vector>

#include "test_support.hpp"

namespace velquora::test {

// A throwaway certificate authority, and a server certificate for 127.0.0.1 and
// localhost that it signs.
class TestCertificates {
  public:
    explicit TestCertificates(const std::filesystem::path& folder) : folder_(folder)
    {
        // Names of their own: Windows' chain engine finds issuers by name, also among
        // certificates it has met before in the same user profile, so a CA of an
        // earlier run under the same name can be taken for this one.
        const std::string run = folder_.filename().string();
        make_ca("ca", "Velquora Test CA " + run);
        make_ca("other-ca", "Unrelated Test CA " + run);
        write_file(folder_ / "server.ext", "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                           "basicConstraints=CA:FALSE\n"
                                           "extendedKeyUsage=serverAuth\n");
        must_run_host({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                       "-subj", "/CN=localhost", "-keyout", host_path(server_key()), "-out",
                       host_path(folder_ / "server.csr")});
        must_run_host({"openssl", "x509", "-req", "-days", "2", "-in", host_path(folder_ / "server.csr"),
                       "-CA", host_path(ca_file()), "-CAkey", host_path(folder_ / "ca.key"),
                       "-CAcreateserial", "-extfile", host_path(folder_ / "server.ext"), "-out",
                       host_path(server_cert())});
    }

    [[nodiscard]] std::filesystem::path ca_file() const { return folder_ / "ca.pem"; }
    [[nodiscard]] std::filesystem::path other_ca_file() const { return folder_ / "other-ca.pem"; }
    [[nodiscard]] std::filesystem::path server_cert() const { return folder_ / "server.pem"; }
    [[nodiscard]] std::filesystem::path server_key() const { return folder_ / "server.key"; }

  private:
    void make_ca(const std::string& name, const std::string& subject)
    {
        must_run_host({"openssl",
                       "req",
                       "-x509",
                       "-newkey",
                       "ec",
                       "-pkeyopt",
                       "ec_paramgen_curve:P-256",
                       "-nodes",
                       "-days",
                       "2",
                       "-subj",
                       "/CN=" + subject,
                       "-addext",
                       "basicConstraints=critical,CA:TRUE",
                       "-addext",
                       "keyUsage=critical,keyCertSign,cRLSign",
                       "-keyout",
                       host_path(folder_ / (name + ".key")),
                       "-out",
                       host_path(folder_ / (name + ".pem"))});
    }

    std::filesystem::path folder_;
};

// tests/update/https_server.py with its scenarios, trusted through a CA of its own.
class HttpsTestServer {
  public:
    HttpsTestServer()
        : certificates_(dir_.path()), root_(make_root(dir_.path())),
          process_({python(), host_path(std::string(VELQUORA_SOURCE_DIR) + "/tests/update/https_server.py"),
                    "--cert", host_path(certificates_.server_cert()), "--key",
                    host_path(certificates_.server_key()), "--root", host_path(root_)}),
          port_(std::stoi(process_.first_line()))
    {
    }

    [[nodiscard]] std::string url(const std::string& path) const
    {
        return "https://" + host() + ":" + std::to_string(port_) + path;
    }
    // Wine's certificate checks match host names only, not IP addresses; the
    // certificate names both, and the server listens on 127.0.0.1, which
    // localhost also names.
    [[nodiscard]] static std::string host() { return under_wine() ? "localhost" : "127.0.0.1"; }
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
    HostProcess process_;
    int port_ = 0;
};

// The same server speaking plain HTTP, for what must never be reached from https.
class PlainHttpTestServer {
  public:
    PlainHttpTestServer()
        : process_({python(), host_path(std::string(VELQUORA_SOURCE_DIR) + "/tests/update/https_server.py"),
                    "--plain", "--root", host_path(dir_.path())}),
          port_(std::stoi(process_.first_line()))
    {
    }

    [[nodiscard]] std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    ScratchDir dir_;
    HostProcess process_;
    int port_ = 0;
};

// tests/update/connect_proxy.py: a tunnelling proxy that notes each request line.
class ConnectProxy {
  public:
    ConnectProxy()
        : process_({python(), host_path(std::string(VELQUORA_SOURCE_DIR) + "/tests/update/connect_proxy.py"),
                    "--log", host_path(dir_.path() / "requests.log")}),
          port_(std::stoi(process_.first_line()))
    {
    }

    [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    [[nodiscard]] std::string requests() const
    {
        return std::filesystem::exists(dir_.path() / "requests.log") ? read_file(dir_.path() / "requests.log")
                                                                     : std::string();
    }

  private:
    ScratchDir dir_;
    HostProcess process_;
    int port_ = 0;
};

}  // namespace velquora::test
