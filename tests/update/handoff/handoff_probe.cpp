// Installs an update package the way the updater does, in a process of its own,
// because the hand-off ends the process:
//   velquora_handoff_probe <package file> passive|basicUi|quiet
// Exit status 0 comes from the hand-off itself; 2 and 3 are failures before it.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "update/installer.hpp"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: velquora_handoff_probe <package> passive|basicUi|quiet\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> package((std::istreambuf_iterator<char>(in)),
                                            std::istreambuf_iterator<char>());
    auto environment = std::make_shared<velquora::update::UpdaterEnvironment>();
    environment->app_name = "Velquora";
    environment->process_args = {"--flag=a b", "x"};
    environment->settings.windows.installer_args = {"/extra"};
    const std::string mode = argv[2];
    environment->settings.windows.install_mode = mode == "quiet"     ? velquora::update::InstallMode::Quiet
                                                 : mode == "basicUi" ? velquora::update::InstallMode::BasicUi
                                                                     : velquora::update::InstallMode::Passive;
    velquora::update::UpdateRecord record;
    record.version = "1.0.10";
    record.environment = std::move(environment);
    const auto result = velquora::update::install_update(record, package);
    std::fprintf(stderr, "%s\n", result ? "returned without handing off" : result.error().text().c_str());
    return 3;
}
