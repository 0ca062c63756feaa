// Installs an update package the way the updater does, in a process of its own,
// because the hand-off ends the process:
//   velquora_handoff_probe <package file> passive|basicUi|quiet
// Exit status 0 comes from the hand-off itself; 2 and 3 are failures before it.

#include <cstdio>
#include <fstream>
#include <iterator>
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
    velquora::update::UpdateRecord record;
    record.app_name = "Velquora";
    record.version = "1.0.10";
    record.process_args = {"--flag=a b", "x"};
    record.installer_args = {"/extra"};
    const std::string mode = argv[2];
    record.install_mode = mode == "quiet"     ? velquora::update::InstallMode::Quiet
                          : mode == "basicUi" ? velquora::update::InstallMode::BasicUi
                                              : velquora::update::InstallMode::Passive;
    const auto result = velquora::update::install_update(record, package);
    std::fprintf(stderr, "%s\n", result ? "returned without handing off" : result.error().text().c_str());
    return 3;
}
