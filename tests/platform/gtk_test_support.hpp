#pragma once
// Helpers for the tests that drive the real GTK + WebKitGTK backend. The test
// program runs itself again under scripts/with-display.sh when those tests are
// selected and no display is set, so that ctest needs no wrapper of its own.

#include <chrono>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "platform/toolkit.hpp"

namespace velquora::platform::testing {

// One toolkit per process: GTK is initialised once.
Toolkit& toolkit();

// Runs the loop until `done()` holds (checked every 20 ms) or the limit passes.
bool run_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::minutes(3));

// Creates a web view in `window` and runs the loop until it exists.
base::Result<std::shared_ptr<WebView>> make_web_view(Window& window, WebViewOptions options);

SchemeResponse text_response(std::string body, std::string type = "text/html; charset=utf-8",
                             int status = 200);

}  // namespace velquora::platform::testing
