/*
 * Keeps shared objects in a map under rising numeric ids, with one mutex guarding both the map and
 * the id counter. Lookups hand out shared ownership. Removal takes an entry out under the lock and
 * runs its close() afterwards.
 */
#include "shell/resource_table.hpp"

#include <vector>

namespace velquora::shell {

ResourceId ResourceTable::add(std::shared_ptr<Resource> resource)
{
    const std::lock_guard lock(mutex_);
    // Closing an entry does not give its id back: after add() returns 1 and close(1), the next
    // add() returns 2.
    const ResourceId rid = next_++;
    entries_.emplace(rid, std::move(resource));
    return rid;
}

std::shared_ptr<Resource> ResourceTable::find(ResourceId rid) const
{
    const std::lock_guard lock(mutex_);
    const auto found = entries_.find(rid);
    // The copied pointer keeps the object alive even if another thread closes the entry meanwhile.
    return found == entries_.end() ? nullptr : found->second;
}

std::unexpected<base::Error> ResourceTable::invalid(ResourceId rid)
{
    return base::fail("The resource id {} is invalid.", rid);
}

base::Result<void> ResourceTable::close(ResourceId rid)
{
    std::shared_ptr<Resource> removed;
    {
        const std::lock_guard lock(mutex_);
        const auto found = entries_.find(rid);
        if (found == entries_.end())
            return invalid(rid);
        removed = std::move(found->second);
        entries_.erase(found);
    }
    // Closed outside the lock: closing may take time or touch other tables.
    removed->close();
    return {};
}

void ResourceTable::clear()
{
    std::map<ResourceId, std::shared_ptr<Resource>> removed;
    {
        const std::lock_guard lock(mutex_);
        removed.swap(entries_);
    }
    for (auto& [rid, resource] : removed)
        resource->close();
}

std::size_t ResourceTable::size() const
{
    const std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace velquora::shell
