#include "app/page_hooks.hpp"

#include "base/text_format.hpp"

namespace velquora::app {

extern const std::string_view context_menu_js;

std::string identifier_script(const settings::Record& record)
{
    return base::format("window.shell_platform_identifier = 'shell_version={};code={}';",
                        record.package().version.to_string(), record.build_code());
}

std::string_view context_menu_script()
{
    return context_menu_js;
}

shell::PageLoadHook make_page_load_hook(std::shared_ptr<const settings::Record> record)
{
    std::string service_host;
    if (const auto& url = record->front_end().url)
        service_host = url->hostname();
    return [identifier = identifier_script(*record), service_host = std::move(service_host)](
               shell::App&, platform::WebView& view, const platform::PageLoadEvent& event) {
        if (service_host.empty())
            return;
        // The host counts byte for byte (the parser has already lowered a domain's
        // case); port and path do not. Only web pages qualify: the program's own
        // schemes are all served at host `localhost`, which a development service
        // shares.
        const auto url = base::Url::parse(event.url);
        if (!url || (url->scheme() != "https" && url->scheme() != "http") || url->hostname() != service_host)
            return;
        switch (event.phase) {
        case platform::PageLoadPhase::started:
            view.evaluate_script(identifier);
            break;
        case platform::PageLoadPhase::finished:
            view.evaluate_script(std::string(context_menu_script()));
            break;
        }
    };
}

}  // namespace velquora::app
