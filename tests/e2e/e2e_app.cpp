// The program as built, with two test knobs: the service URL comes from the
// command line, and the page shown in the main window is reported on standard
// output ("page: <title> <url>" whenever either changes), so a driver can tell
// the service page from the offline page without reading pixels.
//
//   velquora_e2e_app SERVICE_URL [--fail-setup]

#include <memory>
#include <string>

#include <fmt/core.h>

#include "app/run.hpp"
#include "page_report.hpp"

int main(int argc, char** argv)
{
    if (argc < 2) {
        fmt::print(stderr, "usage: {} SERVICE_URL [--fail-setup]\n", argv[0]);
        return 2;
    }
    const std::string service_url = argv[1];
    const bool fail_setup = argc > 2 && std::string(argv[2]) == "--fail-setup";

    using namespace velquora;
    auto inputs = settings::compiled_inputs();
    inputs.service_url = service_url;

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
