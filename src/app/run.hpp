#pragma once
// The program's entry: assembles the application from its parts, builds it and runs
// it until the last window closes.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "bridge/invoke.hpp"
#include "settings/record.hpp"
#include "shell/app.hpp"

namespace velquora::app {

// Exit statuses of the process.
inline constexpr int exit_ok = 0;
using shell::exit_fatal;

// The command line, and what a test build may change.
struct RunOptions {
    // The program's arguments without its own path; the updater passes them on to
    // the installer.
    std::vector<std::string> arguments;
    // Build inputs in place of the compiled-in ones.
    std::optional<settings::BuildInputs> inputs;
    // An extra step at the end of the setup steps.
    shell::SetupStep extra_setup_step;
    // Extra commands by bare name, asked only for names the application's own
    // handler does not take (like them, not subject to the access table).
    bridge::AppCommandHandler extra_commands;
};

// Runs the program and gives its exit status: 0 once the last window has closed,
// 101 after a fatal start-up error, whose diagnostic went to standard error.
int run(const RunOptions& options = {});

}  // namespace velquora::app
