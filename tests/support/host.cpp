/*
 * Turns a non-zero status into an exception that quotes the status and the command joined with
 * spaces; otherwise hands over the collected output.
 */
#include "host.hpp"

#include <stdexcept>

namespace velquora::test {

std::string must_run_host(const std::vector<std::string>& argv)
{
    HostResult result = run_host(argv);
    if (result.status != 0) {
        std::string line;
        for (const auto& arg : argv) {
            line += (line.empty() ? "" : " ") + arg;
        }
        throw std::runtime_error("command failed (status " + std::to_string(result.status) + "): " + line);
    }
    return std::move(result.output);
}

}  // namespace velquora::test
