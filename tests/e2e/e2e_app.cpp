// The program as built, with two test knobs: the service URL comes from the
// command line, and the page shown in the main window is reported on standard
// output ("page: <title> <url>" whenever either changes), so a driver can tell
// the service page from the offline page without reading pixels.
//
//   velquora_e2e_app SERVICE_URL [--fail-setup]

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include <fmt/core.h>

#include "app/run.hpp"
#include "app/setup.hpp"

namespace {

using namespace velquora;

// Looks at the main web view every 100 ms, the way a user glances at it. Each look
// schedules the next from the UI thread, so nothing is left waiting once the event
// loop has ended.
void report_pages(shell::App& app, std::shared_ptr<std::string> last)
{
    app.tasks().spawn([&app, last] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        app.post([&app, last] {
            if (auto view = app.web_view(app::main_window_label))
                view->evaluate_script("document.title + ' ' + location.href",
                                      [last](base::Result<std::string> seen) {
                                          if (!seen || *seen == *last)
                                              return;
                                          *last = *seen;
                                          fmt::print("page: {}\n", *seen);
                                          std::fflush(stdout);
                                      });
            report_pages(app, last);
        });
    });
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fmt::print(stderr, "usage: {} SERVICE_URL [--fail-setup]\n", argv[0]);
        return 2;
    }
    const std::string service_url = argv[1];
    const bool fail_setup = argc > 2 && std::string(argv[2]) == "--fail-setup";

    auto inputs = settings::compiled_inputs();
    inputs.service_url = service_url;

    app::RunOptions options;
    options.inputs = inputs;
    options.extra_setup_step = [fail_setup](shell::App& app) -> base::Result<void> {
        if (fail_setup)
            return base::fail("broken on purpose");
        report_pages(app, std::make_shared<std::string>());
        return {};
    };
    return app::run(options);
}
