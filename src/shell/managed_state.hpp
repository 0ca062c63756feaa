#pragma once
// Managed state: one shared value per type, registered while the application is
// assembled and looked up by type for its whole life.

#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>

#include "base/error.hpp"

namespace velquora::shell {

// The readable name of a type, as state errors show it ("velquora::app::ContextMenuState").
std::string type_name(const std::type_info& type);

class StateRegistry {
  public:
    // A second value of the same type is a programming error; the text names the type.
    template <typename T> base::Result<void> manage(std::shared_ptr<T> value)
    {
        const auto [_, inserted] = values_.try_emplace(std::type_index(typeid(T)), std::move(value));
        if (!inserted)
            return base::fail("state for type '{}' is already being managed", type_name(typeid(T)));
        return {};
    }

    // The value of that type, or null when none was registered.
    template <typename T> [[nodiscard]] std::shared_ptr<T> get() const
    {
        const auto found = values_.find(std::type_index(typeid(T)));
        if (found == values_.end())
            return nullptr;
        return std::static_pointer_cast<T>(found->second);
    }

  private:
    std::map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace velquora::shell
