// The program as built, with test knobs: the service URL comes from the command
// line, the update manifest's URL may too, and the page shown in the main window is
// reported on standard output ("page: <title> <url>" whenever either changes), so a
// driver can tell the service page from the offline page without reading pixels.
//
//   velquora_e2e_app SERVICE_URL [--fail-setup] [--update-url URL]

#include <memory>
#include <string>
#include <string_view>

#include <fmt/core.h>

#include "app/run.hpp"
#include "page_report.hpp"

int main(int argc, char** argv)
{
    const std::string_view usage = "usage: {} SERVICE_URL [--fail-setup] [--update-url URL]\n";
    if (argc < 2) {
        fmt::print(stderr, fmt::runtime(usage), argv[0]);
        return 2;
    }
    using namespace velquora;
    auto inputs = settings::compiled_inputs();
    inputs.service_url = argv[1];
    bool fail_setup = false;
    for (int i = 2; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--fail-setup") {
            fail_setup = true;
        } else if (argument == "--update-url" && i + 1 < argc) {
            inputs.update_url = argv[++i];
        } else {
            fmt::print(stderr, fmt::runtime(usage), argv[0]);
            return 2;
        }
    }

    app::RunOptions options;
    options.inputs = inputs;
    options.extra_setup_step = [fail_setup](shell::App& app) -> base::Result<void> {
        if (fail_setup)
            return base::fail("broken on purpose");
        e2e::report_pages(app, std::make_shared<std::string>());
        return {};
    };
    return app::run(options);
}
