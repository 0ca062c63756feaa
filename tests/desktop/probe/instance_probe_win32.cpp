// A program on the real single-instance facility, for the tests under Wine.
//
//   velquora_instance_probe IDENTIFIER LOG [ARGUMENT...]
//
// As the first copy it writes LOG.ready, then runs a message loop and appends one
// JSON line per hand-off ({"arguments": […], "workingDirectory": "…"}) to LOG; a
// hand-off whose arguments include "--quit" ends it with status 0. As a later copy
// it hands over [its path, ARGUMENT...] and ends with 0, or ends with 3 when it
// found no running copy to hand over to.

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <windows.h>

#include <shellapi.h>

#include <nlohmann/json.hpp>

#include "base/wide_text.hpp"
#include "desktop/program_path.hpp"
#include "desktop/single_instance.hpp"

int main()
{
    using namespace velquora;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> argv;
    for (int i = 0; i < count; ++i)
        argv.push_back(base::to_utf8(wide[i]));
    ::LocalFree(wide);
    if (argv.size() < 3) {
        std::fprintf(stderr, "usage: velquora_instance_probe IDENTIFIER LOG [ARGUMENT...]\n");
        return 2;
    }
    const std::string log = argv[2];
    std::vector<std::string> arguments{desktop::program_path().value_or(argv[0])};
    arguments.insert(arguments.end(), argv.begin() + 3, argv.end());

    const auto data = desktop::handoff_data(desktop::current_directory_text(), arguments);
    auto claim = desktop::claim_instance(argv[1], data, [&log](std::string_view received) {
        const auto launch = desktop::parse_handoff_data(received);
        std::ofstream(log, std::ios::app)
            << nlohmann::json{{"arguments", launch.arguments}, {"workingDirectory", launch.working_directory}}
                   .dump()
            << "\n";
        for (const auto& argument : launch.arguments)
            if (argument == "--quit")
                ::PostQuitMessage(0);
    });
    if (claim.outcome == desktop::ClaimOutcome::handed_over)
        return 0;
    if (claim.outcome == desktop::ClaimOutcome::independent)
        return 3;
    std::ofstream(log + ".ready") << "ready\n";
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return 0;
}
