/*
 * Holds what the transports consult for an invocation and deals with requests whose key is wrong.
 * A request refused by `accept_key` is left without an answer by passing its responder to
 * `hold_unanswered`, the one part that changes after construction and so the one with a lock.
 */
#include "bridge/bridge.hpp"

#include <cstdio>

#include "base/text_format.hpp"
#include "bridge/invoke_key.hpp"

namespace velquora::bridge {

// `origin_rules` indexes `rules_` by the numeric value of the form, so the three entries must stay
// in the order of the `SchemeForm` values. `access` must not be null, because `access()`
// dereferences it unchecked.
Bridge::Bridge(std::string invoke_key, std::shared_ptr<const settings::AccessTable> access,
               const std::optional<base::Url>& service_url, const std::vector<std::string>& schemes,
               AppCommandHandler app_commands)
    : invoke_key_(std::move(invoke_key)),
      access_(std::move(access)), rules_{OriginRules{service_url, schemes, platform::SchemeForm::native},
                                         OriginRules{service_url, schemes,
                                                     platform::SchemeForm::http_localhost},
                                         OriginRules{service_url, schemes,
                                                     platform::SchemeForm::https_localhost}},
      app_commands_(std::move(app_commands))
{
}

bool Bridge::accept_key(std::string_view received) const
{
    if (invoke_key_matches(invoke_key_, received))
        return true;
    base::print(stderr, "The invoke key received in __SHELL_INVOKE_KEY__ is not the expected one; "
                        "the request was ignored.\n");
    std::fflush(stderr);
    return false;
}

void Bridge::hold_unanswered(platform::SchemeResponder responder)
{
    // Let go outside the lock: answering reaches into the backend.
    std::optional<platform::SchemeResponder> released;
    const std::lock_guard lock(unanswered_mutex_);
    unanswered_.push_back(std::move(responder));
    if (unanswered_.size() > max_unanswered) {
        released.emplace(std::move(unanswered_.front()));
        unanswered_.pop_front();
    }
}

}  // namespace velquora::bridge
