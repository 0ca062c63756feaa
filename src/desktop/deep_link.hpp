#pragma once
// The deep-link facility, plugin `deep-link`: recognises a link of the program's
// own scheme given as the only argument at start-up, keeps it as the current link,
// announces it, and offers the scheme's registration to native code and (as the
// access table allows) to pages: get_current, register, unregister, is_registered.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/url.hpp"
#include "bridge/events.hpp"
#include "bridge/invoke.hpp"
#include "settings/record.hpp"

namespace velquora::desktop {

inline constexpr std::string_view deep_link_event = "deep-link://new-url";

using LinkList = std::vector<base::Url>;

// The scheme names of the plugin's `desktop` setting: one protocol object or a list
// of them, each with its `schemes`.
std::vector<std::string> recognised_schemes(const nlohmann::json* plugin_settings);

// The start-up intake's rule: exactly one argument after the program path, a URL of
// one of the schemes (compared with the parsed, lower-case scheme).
std::optional<base::Url> link_from_arguments(std::span<const std::string> arguments,
                                             std::span<const std::string> schemes);

// An event payload as a list of URLs; nothing when it is not an array of URL strings.
std::optional<LinkList> decode_links(const nlohmann::json& payload);

// The current links, set once at start-up; managed state of the application.
class DeepLinks {
  public:
    [[nodiscard]] std::optional<LinkList> current() const
    {
        const std::lock_guard lock(mutex_);
        return current_;
    }
    void replace(LinkList links)
    {
        const std::lock_guard lock(mutex_);
        current_ = std::move(links);
    }

  private:
    mutable std::mutex mutex_;
    std::optional<LinkList> current_;
};

// Subscribes `handler` to the deep-link event as an application listener; payloads
// that do not decode are ignored. Gives the listener's id.
base::Result<bridge::EventId> on_open_url(bridge::Events& events,
                                          std::function<void(const LinkList&)> handler);

struct DeepLinkPluginOptions {
    std::shared_ptr<const settings::Record> record;
    // The process's arguments, the program path first.
    std::vector<std::string> arguments;
    std::shared_ptr<DeepLinks> links;
};

std::unique_ptr<bridge::CommandPlugin> make_deep_link_plugin(DeepLinkPluginOptions options);

}  // namespace velquora::desktop
