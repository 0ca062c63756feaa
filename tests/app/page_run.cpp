#include "page_run.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include <malloc.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/setup.hpp"

namespace velquora::app::page_test {

using nlohmann::json;

PageServer::PageServer()
    : certificates_(dir_.path()),
      process_({test::python(), std::string(VELQUORA_SOURCE_DIR) + "/tests/app/page_server.py", "--cert",
                certificates_.server_cert().string(), "--key", certificates_.server_key().string(), "--root",
                std::string(VELQUORA_SOURCE_DIR) + "/tests/app/pages"})
{
    // The server tells its two ports on one line.
    const std::string& line = process_.first_line();
    const auto space = line.find(' ');
    port_ = std::stoi(line.substr(0, space));
    other_port_ = std::stoi(line.substr(space + 1));
}

PageServer::~PageServer() = default;

std::string PageServer::url(std::string_view path) const
{
    return fmt::format("https://127.0.0.1:{}/{}", port_, path);
}

std::string PageServer::other_url(std::string_view path) const
{
    return fmt::format("https://127.0.0.1:{}/{}", other_port_, path);
}

namespace {

// What the driver asks each page, every 200 ms.
// The state of the document and the names of the results so far only serve the
// report of a run that hangs.
constexpr std::string_view probe_script =
    "JSON.stringify({page: location.pathname, request: window.__request || null,"
    " results: window.__done === true ? window.__results : null, document: document.readyState,"
    " so_far: Object.keys(window.__results || {})})";

// A hang detector, not a speed check: a run still going after this long gives up
// with status 3.
constexpr auto run_limit = std::chrono::minutes(5);

struct Driver {
    shell::App* app = nullptr;
    const PageServer* server = nullptr;
    PageRunOptions options;
    PageRunReport* report = nullptr;
    std::size_t current = 0;
    std::set<std::string> requests_done;
    bool closing = false;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + run_limit;
    // What the probe has seen, for the report of a run that hangs.
    std::size_t probes_sent = 0;
    std::size_t probes_answered = 0;
    std::string last_answer;
};

// The window manager closes the main window as a user's click on its close button would.
void close_from_outside(shell::App& app)
{
    app.tasks().spawn([] {
        const std::string command = fmt::format("wmctrl -c '{}' >/dev/null 2>&1", "Velquora Desktop App");
        (void)std::system(command.c_str());
    });
}

// Kills, as an outside fault would, every web-content process this process started
// (its descendants of that name, through any sandbox launcher between them).
void kill_web_processes()
{
    std::map<int, std::vector<int>> children;
    std::map<int, std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // "pid (comm) state ppid …"; comm may hold spaces, so read from the last ')'.
        const auto open = line.find('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        int parent = 0;
        char state = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2)
            continue;
        children[parent].push_back(std::stoi(pid));
        names[std::stoi(pid)] = line.substr(open + 1, close - open - 1);
    }
    std::vector<int> pending{static_cast<int>(::getpid())};
    while (!pending.empty()) {
        const int pid = pending.back();
        pending.pop_back();
        for (const int child : children[pid]) {
            if (names[child].starts_with("WebKitWebProces"))
                ::kill(child, SIGKILL);
            pending.push_back(child);
        }
    }
}

void poll(const std::shared_ptr<Driver>& driver);

void watch(const std::shared_ptr<Driver>& driver)
{
    driver->app->tasks().spawn([driver] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        driver->app->post([driver] { poll(driver); });
    });
}

std::string page_path(std::string_view page)
{
    return "/" + std::string(page.substr(0, page.find('?')));
}

long resident_kib()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:"))
            return std::stol(line.substr(6));
    return -1;
}

// Reads the memory and tells the page, which waits for the word before going on.
void measure(const std::shared_ptr<Driver>& driver, const std::shared_ptr<platform::WebView>& view,
             const std::string& page, const std::string& label)
{
    const auto heap = mallinfo2();
    driver->report->memory[page_path(page).substr(1) + " " + label] = {
        .heap_in_use = heap.uordblks + heap.hblkhd, .resident_kib = resident_kib()};
    view->evaluate_script(fmt::format("window.__measured = {}", json(label).dump()));
}

void seen(const std::shared_ptr<Driver>& driver, const std::shared_ptr<platform::WebView>& view,
          const std::string& text)
{
    auto& d = *driver;
    if (d.current >= d.options.pages.size())
        return;
    const auto state = json::parse(json::parse(text).get<std::string>());
    const auto& page = d.options.pages[d.current];
    if (state["page"] != page_path(page))
        return;
    if (state["request"].is_string()) {
        const auto request = page + " " + state["request"].get<std::string>();
        if (d.requests_done.insert(request).second) {
            if (state["request"] == "close-window")
                close_from_outside(*d.app);
            else if (state["request"] == "kill-web-process")
                kill_web_processes();
            else if (const auto& what = state["request"].get_ref<const std::string&>();
                     what.starts_with("measure:"))
                measure(driver, view, page, what.substr(8));
        }
    }
    if (state["results"].is_null())
        return;
    d.report->results[page_path(page).substr(1)] = state["results"];
    if (++d.current < d.options.pages.size()) {
        (void)view->navigate(d.server->url(d.options.pages[d.current]));
        return;
    }
    d.report->window_open_after_pages = d.app->window(main_window_label) != nullptr;
    if (d.options.close_at_end) {
        d.closing = true;
        close_from_outside(*d.app);
    } else {
        d.app->exit(0);
    }
}

void poll(const std::shared_ptr<Driver>& driver)
{
    auto& app = *driver->app;
    if (std::chrono::steady_clock::now() > driver->deadline) {
        const auto& d = *driver;
        d.report->errors +=
            fmt::format("gave up on page {} of {}: {} of {} probes answered, the last with {}\n",
                        d.current + 1, d.options.pages.size(), d.probes_answered, d.probes_sent,
                        d.last_answer.empty() ? std::string("nothing") : d.last_answer);
        app.exit(3);
        return;
    }
    if (driver->closing) {
        // Once the window is gone the loop ends by itself.
        if (app.window(main_window_label))
            watch(driver);
        return;
    }
    auto view = app.web_view(main_window_label);
    if (!view) {
        app.exit(4);
        return;
    }
    ++driver->probes_sent;
    view->evaluate_script(std::string(probe_script), [driver, view](base::Result<std::string> text) {
        ++driver->probes_answered;
        driver->last_answer = text ? *text : "the error " + text.error().text();
        if (text && *text != "null")
            seen(driver, view, *text);
    });
    watch(driver);
}

}  // namespace

PageRunReport run_pages(const PageServer& server, PageRunOptions options)
{
    const auto home = server.scratch() / "home";
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    // A runtime folder of its own, so that no other copy's single-instance claim is met.
    std::filesystem::create_directories(home / "runtime");
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);

    PageRunReport report;
    auto inputs = settings::compiled_inputs();
    // The inputs are views: the texts live as long as the run.
    const std::string service_url = server.url(options.pages.at(0));
    const std::string ca_pem = server.ca_pem();
    const std::string update_url = server.url("releases/latest.json");
    inputs.service_url = service_url;
    inputs.update_url = update_url;
    inputs.extra_ca_pem = ca_pem;

    auto driver = std::make_shared<Driver>();
    driver->server = &server;
    driver->report = &report;
    RunOptions run_options;
    run_options.inputs = inputs;
    run_options.extra_commands = options.commands;
    driver->options = std::move(options);
    run_options.extra_setup_step = [driver](shell::App& app) -> base::Result<void> {
        driver->app = &app;
        watch(driver);
        return {};
    };

    ::testing::internal::CaptureStderr();
    report.status = run(run_options);
    report.errors.insert(0, ::testing::internal::GetCapturedStderr());
    return report;
}

}  // namespace velquora::app::page_test
