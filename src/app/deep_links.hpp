#pragma once
// What the program does with deep links and second launches: it reports links on
// standard output (the link it was started with, and each deep-link event) and
// ignores second launches: nothing is shown, focused or forwarded.

#include <string>
#include <vector>

#include "base/error.hpp"
#include "desktop/deep_link.hpp"
#include "shell/app.hpp"

namespace velquora::app {

// "deep link URLs: [Url { … }, …]" and a line feed: each URL as a record of its parts.
std::string deep_link_report(const desktop::LinkList& links);

// Setup: the current links reported (nothing when there are none); fails when they
// cannot be read.
base::Result<void> report_current_links(shell::App& app);
// Setup: a report for each deep-link event whose payload is a list of URLs.
base::Result<void> listen_for_links(shell::App& app);

// The second-launch handler: takes the arguments and working directory, does nothing.
void ignore_second_launch(shell::App& app, std::vector<std::string> arguments, std::string working_directory);

}  // namespace velquora::app
