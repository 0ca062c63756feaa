/*
 * Counts the recent process losses of each web view and picks the reaction from that count. The
 * counts are kept by view label, so one window's losses do not affect another's. Each loss is
 * reported on standard error before the view is touched.
 */
#include "app/page_recovery.hpp"

#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "app/offline_page.hpp"
#include "base/text_format.hpp"

namespace velquora::app {
namespace {

std::string_view what_happened(platform::ProcessGone reason)
{
    switch (reason) {
    case platform::ProcessGone::crashed:
        return "crashed";
    case platform::ProcessGone::out_of_memory:
        return "ran out of memory";
    case platform::ProcessGone::unresponsive:
        return "stopped responding";
    case platform::ProcessGone::ended:
        break;
    }
    return "ended";
}

void report(platform::ProcessGone reason, std::string_view step)
{
    base::print(stderr, "The web process showing the page {}; {}.\n", what_happened(reason), step);
    std::fflush(stderr);
}

}  // namespace

shell::ProcessGoneHook make_page_recovery_hook(SteadyNow now)
{
    using Losses = std::map<std::string, std::deque<std::chrono::steady_clock::time_point>, std::less<>>;
    // The history is behind a shared pointer, so copies of the hook count together.
    return [now = std::move(now), losses = std::make_shared<Losses>()](shell::App&, platform::WebView& view,
                                                                       platform::ProcessGone reason) {
        const auto at = now();
        auto& recent = (*losses)[view.label()];
        // Losses at 0, 20 and 40 seconds bring the offline page. A fourth at 50 is only reported;
        // at 60 instead, the first has expired, the count is three and the offline page is shown
        // again.
        while (!recent.empty() && at - recent.front() >= process_loss_window)
            recent.pop_front();
        recent.push_back(at);
        if (recent.size() < process_loss_for_offline_page) {
            report(reason, "reloading the page");
            view.reload();
        } else if (recent.size() == process_loss_for_offline_page) {
            report(reason, "showing the offline page");
            show_offline_page(view);
        } else {
            report(reason, "the window is left as it is");
        }
    };
}

}  // namespace velquora::app
