#pragma once
// What the end-to-end programs tell their driver: the page shown in the main
// window, as "page: <title> <url>" (a JSON string) whenever either changes, so a
// driver can tell pages apart without reading pixels.

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include <fmt/core.h>

#include "app/setup.hpp"
#include "shell/app.hpp"

namespace velquora::e2e {

// Looks at the main web view every 100 ms, the way a user glances at it. Each look
// schedules the next from the UI thread, so nothing is left waiting once the event
// loop has ended.
inline void report_pages(shell::App& app, std::shared_ptr<std::string> last)
{
    app.tasks().spawn([&app, last] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        app.post([&app, last] {
            if (auto view = app.web_view(app::main_window_label))
                view->evaluate_script("document.title + ' ' + location.href",
                                      [last](base::Result<std::string> seen) {
                                          if (!seen || *seen == *last)
                                              return;
                                          *last = *seen;
                                          fmt::print("page: {}\n", *seen);
                                          std::fflush(stdout);
                                      });
            report_pages(app, last);
        });
    });
}

}  // namespace velquora::e2e
