#pragma once
// The XDG base folders, read from the environment each time (tests point them at
// private folders), with the standard's defaults.

#include <filesystem>
#include <vector>

namespace velquora::desktop::xdg {

std::filesystem::path data_home();
std::filesystem::path config_home();
// Home first, then the system folders, in order of preference.
std::vector<std::filesystem::path> data_dirs();
std::vector<std::filesystem::path> config_dirs();

}  // namespace velquora::desktop::xdg
