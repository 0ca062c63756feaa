// The invoke path in the real program under a display: loads bench/pages/invoke.html
// as the service page (HTTPS on loopback) and prints what the page measured, small
// `greet` invokes and 4 MiB invokes against plain custom-scheme requests of the
// same size that the program answers at once.
//
//   velquora_invoke_bench    (run it under scripts/with-display.sh)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "../tests/update/https_test_server.hpp"
#include "app/run.hpp"
#include "app/setup.hpp"

namespace {

using namespace velquora;
using nlohmann::json;

// A command that takes any payload and answers the number of bytes it carried.
bool bench_sink(bridge::CommandContext&, bridge::InvokeRequest& request, bridge::Resolver& resolver)
{
    // Returning false without touching the resolver marks the command as not this handler's.
    if (request.command != "bench_sink")
        return false;
    // The body is either raw bytes or JSON. For JSON, size() counts elements, so an array of 4
    // numbers answers 4.
    const auto* bytes = std::get_if<bridge::Bytes>(&request.body);
    std::move(resolver).resolve(bridge::InvokeResponse::json(
        bytes ? bytes->data.size() : std::get<nlohmann::json>(request.body).size()));
    return true;
}

// State shared by the setup step, the polling closures and main. An empty result means the page
// has not answered yet.
struct Poller {
    shell::App* app = nullptr;
    std::string result;
    int polls = 0;
};

// Asks the page for its result twice a second; gives up after ten minutes.
void poll(const std::shared_ptr<Poller>& poller)
{
    // The sleep runs in a spawned task and the web view is used only in the posted closure. Each
    // closure holds its own shared_ptr, so the Poller outlives this call.
    poller->app->tasks().spawn([poller] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        poller->app->post([poller] {
            auto view = poller->app->web_view(app::main_window_label);
            // 1200 polls of 500 ms make 600 s; the next one exits with status 3, as does a missing
            // view.
            if (!view || ++poller->polls > 1200) {
                poller->app->exit(3);
                return;
            }
            // The `|| null` matters because JSON.stringify(undefined) gives no text at all.
            view->evaluate_script("JSON.stringify(window.__bench || null)",
                                  [poller](base::Result<std::string> text) {
                                      if (!text || *text == "null" || *text == "\"null\"")
                                          return;
                                      // The page's string arrives encoded as JSON once more. This
                                      // parse removes the outer layer, and main parses the inner
                                      // object.
                                      poller->result = json::parse(*text).get<std::string>();
                                      poller->app->exit(0);
                                  });
            // If the script's callback has not run by now, result is still empty and another round
            // is scheduled.
            if (poller->result.empty())
                poll(poller);
        });
    });
}

// Each key read here must exist, since operator[] on a const json does not add a missing one.
void print(std::string_view label, const json& figures)
{
    fmt::print("{}: invoke {:.3f} ms ({:.0f}/s), raw scheme request {:.3f} ms ({:.0f}/s), "
               "ratio {:.2f}x of the totals, {:.2f}x median of the rounds, over {} calls each\n",
               label, figures["invokeMs"].get<double>(), figures["invokePerSecond"].get<double>(),
               figures["rawMs"].get<double>(), figures["rawPerSecond"].get<double>(),
               figures["ratio"].get<double>(), figures["medianRatio"].get<double>(),
               figures["calls"].get<int>());
}

}  // namespace

int main()
{
    // Declared before the server, so it is destroyed after it; the server is started with
    // certificate paths from here.
    test::ScratchDir scratch;
    test::TestCertificates certificates(scratch.path());
    test::HostProcess server({test::python(), std::string(VELQUORA_SOURCE_DIR) + "/tests/app/page_server.py",
                              "--cert", certificates.server_cert().string(), "--key",
                              certificates.server_key().string(), "--root",
                              std::string(VELQUORA_SOURCE_DIR) + "/bench/pages"});
    // The server's first output line is its port, which both URLs below need.
    const int port = std::stoi(server.first_line());
    // Set before app::run so that XDG data and cache paths point into the scratch directory.
    setenv("XDG_DATA_HOME", (scratch.path() / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (scratch.path() / "cache").c_str(), 1);

    const std::string service_url = fmt::format("https://127.0.0.1:{}/invoke.html", port);
    const std::string update_url = fmt::format("https://127.0.0.1:{}/releases/latest.json", port);
    const std::string ca_pem = test::read_file(certificates.ca_file());
    auto inputs = settings::compiled_inputs();
    inputs.service_url = service_url;
    inputs.update_url = update_url;
    inputs.extra_ca_pem = ca_pem;

    auto poller = std::make_shared<Poller>();
    app::RunOptions options;
    options.inputs = inputs;
    options.extra_commands = bench_sink;
    // Polling needs the App, which first becomes available here, inside app::run.
    options.extra_setup_step = [poller](shell::App& app) -> base::Result<void> {
        poller->app = &app;
        poll(poller);
        return {};
    };
    const int status = app::run(options);
    // A zero status alone is not enough; the page must also have delivered text.
    if (status != 0 || poller->result.empty()) {
        fmt::print(stderr, "the benchmark page gave no result (status {})\n", status);
        return 1;
    }
    const auto result = json::parse(poller->result);
    if (result.contains("error")) {
        fmt::print(stderr, "the benchmark page failed: {}\n", result["error"].get<std::string>());
        return 1;
    }
    print("small invoke (greet)", result["small"]);
    print("4 MiB invoke        ", result["large"]);
    print("control: plain vs plain", result["control"]);
    return 0;
}
