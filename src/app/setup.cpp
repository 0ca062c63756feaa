#include "app/setup.hpp"

#include "app/deep_links.hpp"
#include "app/offline_page.hpp"
#include "app/reachability_probe.hpp"
#include "desktop/webview_environment.hpp"

namespace velquora::app {
namespace {

// The root of the offline scheme; the web view may serve it under another address form.
constexpr std::string_view offline_page_url = "offline://localhost/";

std::optional<ProbeTarget> probe_target(const settings::Record& record)
{
    const auto& service = record.front_end().url;
    if (!service)
        return std::nullopt;
    std::string host = service->hostname();
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // The service URL's own port: a service on another port than 443 must be probed there.
    return ProbeTarget{std::move(host), service->port_or_default().value_or(443)};
}

}  // namespace

base::Result<void> probe_service(shell::App& app, const settings::Record& record)
{
    const auto target = probe_target(record);
    if (!target || service_reachable(*target))
        return {};
    // A failed navigation leaves the window with whatever the service load gave.
    if (auto view = app.web_view(main_window_label))
        (void)view->navigate(desktop::to_scheme_form(offline_page_url, view->scheme_form()));
    return {};
}

shell::SetupStep make_setup(std::shared_ptr<const settings::Record> record)
{
    return [record = std::move(record)](shell::App& app) -> base::Result<void> {
        if (auto reported = report_current_links(app); !reported)
            return reported;
        if (auto listening = listen_for_links(app); !listening)
            return listening;
        if (!app.window(main_window_label))
            return base::fail("the main window does not exist");
        return probe_service(app, *record);
    };
}

}  // namespace velquora::app
