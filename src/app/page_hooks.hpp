#pragma once
// What the program writes into the service's pages as they load: the identifier
// variable when a page's document begins loading, and the context-menu script
// once it has finished. Only http(s) pages of the service host get them.

#include <memory>
#include <string>

#include "settings/record.hpp"
#include "shell/app.hpp"

namespace velquora::app {

// "window.shell_platform_identifier = 'shell_version={version};code={build code}';"
std::string identifier_script(const settings::Record& record);

// The fixed script that routes right-clicks to the native context menu.
std::string_view context_menu_script();

shell::PageLoadHook make_page_load_hook(std::shared_ptr<const settings::Record> record);

}  // namespace velquora::app
