/*
 * Builds the step that prepares a newly started application, and holds the service probe it runs
 * on the way. The step stops at the first error and passes it on. An unreachable service does not
 * count as one: the offline page is shown and the menus are still built.
 */
#include "app/setup.hpp"

#include "app/deep_links.hpp"
#include "app/offline_page.hpp"
#include "app/reachability_probe.hpp"

namespace velquora::app {
namespace {

std::optional<ProbeTarget> probe_target(const settings::Record& record)
{
    const auto& service = record.front_end().url;
    if (!service)
        return std::nullopt;
    std::string host = service->hostname();
    // URLs write IPv6 hosts in brackets, but the name lookup wants the bare address: "[::1]"
    // becomes "::1".
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // The service URL's own port: a service on another port than 443 must be probed there.
    return ProbeTarget{std::move(host), service->port_or_default().value_or(443)};
}

}  // namespace

base::Result<void> probe_service(shell::App& app, const settings::Record& record)
{
    // A record without a service URL has nothing to probe and counts as success. Otherwise the
    // calling thread waits here for the answer.
    const auto target = probe_target(record);
    if (!target || service_reachable(*target))
        return {};
    if (auto view = app.web_view(main_window_label))
        show_offline_page(*view);
    return {};
}

shell::SetupStep make_setup(std::shared_ptr<const settings::Record> record, UpdateStarter check_for_updates)
{
    // The closure shares ownership of the record, so it stays valid however late the step runs.
    return [record = std::move(record),
            check_for_updates = std::move(check_for_updates)](shell::App& app) -> base::Result<void> {
        if (auto reported = report_current_links(app); !reported)
            return reported;
        if (auto listening = listen_for_links(app); !listening)
            return listening;
        const auto main_window = app.window(main_window_label);
        if (!main_window)
            return base::fail("the main window does not exist");
        if (auto probed = probe_service(app, *record); !probed)
            return probed;
        return build_menus(app, main_window, *record, check_for_updates);
    };
}

}  // namespace velquora::app
