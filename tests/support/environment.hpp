#pragma once
// Environment variables set for the length of one test.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velquora::test {

// Sets a variable of this process, or removes it when there is no value.
void set_environment(const std::string& name, const std::optional<std::string>& value);

// Sets these variables and puts the old values back when it goes.
class ScopedEnvironment {
  public:
    explicit ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& values);
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment();

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace velquora::test
