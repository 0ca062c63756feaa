// The program as built, started the way the desktop starts it: every command-line
// argument is the program's own (a deep link, say), and the service URL comes from
// the environment (VELQUORA_E2E_SERVICE_URL) instead. The page shown is reported
// on standard output as by velquora_e2e_app.
//
//   VELQUORA_E2E_SERVICE_URL=https://… velquora_e2e_desktop [ARGUMENT...]

#include <cstdlib>
#include <memory>
#include <string>

#include <fmt/core.h>

#include "app/run.hpp"
#include "page_report.hpp"

int main(int argc, char** argv)
{
    using namespace velquora;
    const char* service_url = std::getenv("VELQUORA_E2E_SERVICE_URL");
    if (service_url == nullptr) {
        fmt::print(stderr, "VELQUORA_E2E_SERVICE_URL is not set\n");
        return 2;
    }
    auto inputs = settings::compiled_inputs();
    inputs.service_url = service_url;

    app::RunOptions options;
    options.inputs = inputs;
    options.arguments.assign(argv + 1, argv + argc);
    options.extra_setup_step = [](shell::App& app) -> base::Result<void> {
        e2e::report_pages(app, std::make_shared<std::string>());
        return {};
    };
    return app::run(options);
}
