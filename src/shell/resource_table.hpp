#pragma once
// Native objects handed to pages (menus, images, update records, downloaded
// packages) live in resource tables under numeric ids until a page closes them or
// the program exits. The application, each window and each web view keep one.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "base/error.hpp"

namespace velquora::shell {

using ResourceId = std::uint32_t;

class Resource {
  public:
    virtual ~Resource() = default;
    // Releases what the object holds; called once, when it leaves its table.
    virtual void close() {}
};

// Thread-safe: asynchronous commands reach tables from worker threads.
class ResourceTable {
  public:
    ResourceId add(std::shared_ptr<Resource> resource);

    // The entry under `rid` if it is of type T; "The resource id {} is invalid." otherwise.
    template <typename T> base::Result<std::shared_ptr<T>> get(ResourceId rid) const
    {
        auto entry = find(rid);
        if (auto typed = std::dynamic_pointer_cast<T>(entry))
            return typed;
        return invalid(rid);
    }

    // Removes and closes the entry.
    base::Result<void> close(ResourceId rid);
    // Removes and closes every entry (exit clean-up).
    void clear();

    [[nodiscard]] std::size_t size() const;

  private:
    [[nodiscard]] std::shared_ptr<Resource> find(ResourceId rid) const;
    static std::unexpected<base::Error> invalid(ResourceId rid);

    mutable std::mutex mutex_;
    ResourceId next_ = 1;
    std::map<ResourceId, std::shared_ptr<Resource>> entries_;
};

}  // namespace velquora::shell
