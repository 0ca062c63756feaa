// https pages from a loopback server whose certificate chains to a CA made here:
// accepted only when that CA is the web view's extra trusted CA.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "gtk_test_support.hpp"

namespace velquora::platform {
namespace {

using testing::make_web_view;
using testing::run_until;
using testing::toolkit;

namespace fs = std::filesystem;

// Port 0 lets the system choose a free one, and the parent reads it from the first line of output.
// It is printed when the socket already listens, and flushed because a pipe is buffered and
// `serve_forever` does not return.
constexpr const char* server_script = R"(
import http.server, ssl, sys, os
os.chdir(sys.argv[1])
server = http.server.HTTPServer(('127.0.0.1', 0), http.server.SimpleHTTPRequestHandler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain('server.pem', 'server.key')
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)";

// Its state is static because the certificates and the server are made once for the suite and
// shared by the tests, each of which opens its own window and view.
class GtkTls : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        dir_ = new fs::path(fs::temp_directory_path() / ("velquora-tls-" + std::to_string(getpid())));
        fs::create_directories(*dir_);
        const auto& d = *dir_;
        std::ofstream(d / "ext.cnf")
            << "subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n";
        std::ofstream(d / "index.html")
            << "<!doctype html><script>window.ipc.postMessage('tls-ok');</script>";
        std::ofstream(d / "server.py") << server_script;
        const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        // Makes two unrelated CAs and a server certificate signed by the first. `&&` stops at the
        // first failing step, so the status checked below covers them all. `-nodes` leaves the
        // keys without a passphrase, as nobody could type one here.
        const std::string commands =
            "cd '" + d.string() + "' && " + "openssl req -x509 " + ec +
            " -keyout ca.key -out ca.pem -days 2 -subj '/CN=Velquora Test CA'"
            " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign && "
            "openssl req -x509 " +
            ec +
            " -keyout other.key -out other.pem -days 2 -subj '/CN=Other CA'"
            " -addext basicConstraints=critical,CA:TRUE && "
            "openssl req " +
            ec +
            " -keyout server.key -out server.csr -subj /CN=127.0.0.1 && "
            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2"
            " -extfile ext.cnf -out server.pem 2>/dev/null";
        ASSERT_EQ(std::system((commands + " >/dev/null 2>&1").c_str()), 0);

        int out[2];
        ASSERT_EQ(pipe(out), 0);
        server_ = fork();
        if (server_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            execlp("python3", "python3", (d / "server.py").c_str(), d.c_str(), nullptr);
            // Reached if python3 could not be started. `_exit` leaves out the exit handlers and
            // the buffered output that the child inherited from the test program.
            _exit(127);
        }
        // With the parent's write end closed, the read below ends if the server dies early,
        // instead of waiting forever.
        close(out[1]);
        FILE* stream = fdopen(out[0], "r");
        // Blocks until the server has printed its port, so it accepts connections before the first
        // test starts.
        ASSERT_EQ(std::fscanf(stream, "%d", &port_), 1);
        std::fclose(stream);
    }

    static void TearDownTestSuite()
    {
        // After a failed fork this is -1, and `kill` with -1 would signal every process it is
        // allowed to.
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove_all(*dir_, ignored);
        delete dir_;
    }

    // Loads the https page and tells whether its script ran.
    static bool page_loads_with(const fs::path& extra_ca)
    {
        WindowOptions window_options;
        window_options.label = "tls";
        auto window = toolkit().create_window(window_options);
        EXPECT_TRUE(window);
        // Both flags stay set once true, so later messages or load events cannot undo them.
        bool ran = false;
        bool finished = false;
        WebViewOptions options;
        options.url = "https://127.0.0.1:" + std::to_string(port_) + "/index.html";
        options.extra_ca_file = extra_ca;
        options.on_message = [&](const WebMessage& message) { ran = ran || message.text == "tls-ok"; };
        options.on_page_load = [&](const PageLoadEvent& event) {
            finished = finished || event.phase == PageLoadPhase::finished;
        };
        auto view = make_web_view(**window, std::move(options));
        EXPECT_TRUE(view) << view.error().text();
        // A refused certificate ends in a finished (failed) load; an accepted one
        // is retried and its page reports, so allow a moment after a first finish.
        EXPECT_TRUE(run_until([&] { return ran || finished; }, std::chrono::minutes(3)));
        if (!ran) {
            // For a refused certificate this runs out after 3 seconds and `ran` stays false, which
            // is the answer, so the result is dropped.
            run_until([&] { return ran; }, std::chrono::seconds(3));
        }
        return ran;
    }

    static inline fs::path* dir_ = nullptr;
    static inline pid_t server_ = -1;
    static inline int port_ = 0;
};

TEST_F(GtkTls, AcceptsOnlyACertificateChainingToTheExtraCa)
{
    // Without a server the two refusals below would pass for the wrong reason.
    ASSERT_GT(port_, 0);
    EXPECT_FALSE(page_loads_with({}));
    // A readable CA file, but not the one that signed the server: naming some CA must not be
    // enough.
    EXPECT_FALSE(page_loads_with(*dir_ / "other.pem"));
    // Also shows that the server and its page work, so the refusals above come from the CA.
    EXPECT_TRUE(page_loads_with(*dir_ / "ca.pem"));
}

TEST_F(GtkTls, AnUnreadableCaFileFailsTheWebView)
{
    WindowOptions window_options;
    auto window = toolkit().create_window(window_options);
    ASSERT_TRUE(window);
    WebViewOptions options;
    // Needs no server, so the failure can only come from the CA file.
    options.url = "about:blank";
    options.extra_ca_file = *dir_ / "missing.pem";
    const auto view = make_web_view(**window, std::move(options));
    ASSERT_FALSE(view);
    EXPECT_TRUE(view.error().text().starts_with("cannot read the trusted certificates in "))
        << view.error().text();
}

}  // namespace
}  // namespace velquora::platform
