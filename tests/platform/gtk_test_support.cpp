/*
 * Lets tests written as straight code wait for a GTK loop that works by callbacks. An environment
 * registered during static initialisation can first replace the process with a copy of itself
 * under a display script, before any test has touched the toolkit. After that the tests share the
 * one instance made on first use: run_until turns its loop in short slices, and make_web_view
 * builds on that to turn a callback into a return value.
 */
#include "gtk_test_support.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace velquora::platform::testing {

namespace {

// Goes by the suite name: a suite that needs a display must start with "Gtk". `should_run`
// reflects the test filter, so a run without such suites needs no display.
bool gtk_tests_selected()
{
    const auto& unit = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const auto* suite = unit.GetTestSuite(i);
        if (std::string_view(suite->name()).starts_with("Gtk") && suite->should_run()) {
            return true;
        }
    }
    return false;
}

// Re-executes this program under the display script, with the same arguments.
class DisplayEnvironment final : public ::testing::Environment {
  public:
    void SetUp() override
    {
        // An empty DISPLAY counts as none. The second variable is set before the re-execution and
        // stops an endless loop should the script bring up no display.
        const char* display = std::getenv("DISPLAY");
        if ((display != nullptr && *display != '\0') || std::getenv("VELQUORA_UNDER_DISPLAY") != nullptr ||
            !gtk_tests_selected()) {
            return;
        }
        std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
        const std::string raw((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        std::vector<std::string> args;
        // The arguments are separated by zero bytes: for "t", 0, "-x", 0 the finds stop at 1 and
        // 4, `start` becomes 2 and then 5, the size, and the loop ends with two arguments.
        for (std::size_t start = 0; start < raw.size();) {
            const auto end = raw.find('\0', start);
            args.push_back(raw.substr(start, end - start));
            start = end == std::string::npos ? raw.size() : end + 1;
        }
        const std::string script = std::string(VELQUORA_SOURCE_DIR) + "/scripts/with-display.sh";
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(script.c_str()));
        // `readlink` writes no terminator and returns the length, so the string is cut to it. This
        // path takes the place of the first argument, hence the loop from 1 below.
        std::string self(4096, '\0');
        const auto length = readlink("/proc/self/exe", self.data(), self.size());
        self.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
        argv.push_back(self.data());
        for (std::size_t i = 1; i < args.size(); ++i) {
            argv.push_back(args[i].data());
        }
        argv.push_back(nullptr);
        setenv("VELQUORA_UNDER_DISPLAY", "1", 1);
        execv(script.c_str(), argv.data());
        // Reached only if `execv` failed, since on success it does not return.
        FAIL() << "cannot run " << script;
    }
};

// googletest takes ownership of the environment and deletes it.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

}  // namespace

Toolkit& toolkit()
{
    // Without a toolkit no caller could go on, so a failure ends the process instead of returning.
    static std::unique_ptr<Toolkit> instance = [] {
        auto made = create_toolkit();
        if (!made) {
            ADD_FAILURE() << made.error().text();
            std::abort();
        }
        return std::move(*made);
    }();
    return *instance;
}

bool run_until(const std::function<bool()>& done, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // `run` blocks, so a helper thread ends it after 20 ms and the condition is checked again.
        // The join each turn keeps a late quit from reaching the next one.
        std::thread tick([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            toolkit().quit(0);
        });
        toolkit().run();
        tick.join();
    }
    return true;
}

base::Result<std::shared_ptr<WebView>> make_web_view(Window& window, WebViewOptions options)
{
    // Empty means no answer yet. A failed creation is an answer too and is returned as it is; the
    // message below stands for the timeout alone.
    std::optional<base::Result<std::shared_ptr<WebView>>> made;
    window.create_web_view(std::move(options),
                           [&](base::Result<std::shared_ptr<WebView>> result) { made = std::move(result); });
    if (!run_until([&] { return made.has_value(); })) {
        return base::fail("the web view was not created in time");
    }
    return std::move(*made);
}

SchemeResponse text_response(std::string body, std::string type, int status)
{
    return SchemeResponse{
        .status = status,
        .headers = {{"Content-Type", std::move(type)}, {"Access-Control-Allow-Origin", "*"}},
        .body = std::move(body)};
}

}  // namespace velquora::platform::testing
