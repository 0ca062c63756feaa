/*
 * Keeps bodies under numeric ids in a locked map until they are taken, so that each stored body is
 * handed out at most once.
 */
#include "bridge/channel_data.hpp"

namespace velquora::bridge {

std::uint32_t ChannelDataQueue::push(InvokeResponse body)
{
    const std::lock_guard lock(mutex_);
    // After a wrap the counter can meet an id still waiting. Inserting under it would leave the
    // old entry and lose the new body, so with 5 and 6 waiting the next id is 7.
    while (entries_.contains(next_))
        ++next_;
    const std::uint32_t id = next_++;
    entries_.emplace(id, std::move(body));
    return id;
}

std::optional<InvokeResponse> ChannelDataQueue::take(std::uint32_t id)
{
    const std::lock_guard lock(mutex_);
    const auto found = entries_.find(id);
    if (found == entries_.end())
        return std::nullopt;
    auto body = std::move(found->second);
    entries_.erase(found);
    return body;
}

std::size_t ChannelDataQueue::size() const
{
    const std::lock_guard lock(mutex_);
    return entries_.size();
}

std::shared_ptr<ChannelDataQueue> channel_data(const shell::App& app)
{
    return app.state<ChannelDataQueue>();
}

}  // namespace velquora::bridge
