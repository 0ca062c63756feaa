#include "environment.hpp"

#include <cstdlib>

namespace velquora::test {

ScopedEnvironment::ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& values)
{
    for (const auto& [name, value] : values) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        set_environment(name, value);
    }
}

ScopedEnvironment::~ScopedEnvironment()
{
    // Backwards, so that a name given twice ends with its first old value.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        set_environment(it->first, it->second);
    }
}

}  // namespace velquora::test
