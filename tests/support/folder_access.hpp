#pragma once
// What the system says about who may use a folder, for tests of private folders.

#include <filesystem>

namespace velquora::test {

// True when the folder admits its owner and no one else: mode 0700 on Linux; on
// Windows a protected access list (nothing inherited) that grants the current user
// alone.
bool only_owner_may_enter(const std::filesystem::path& folder);

}  // namespace velquora::test
