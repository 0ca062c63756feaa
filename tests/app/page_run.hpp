#pragma once
// Drives the program's own assembly in a real WebKitGTK window through a sequence
// of test pages served over HTTPS on loopback. Each page runs its cases and leaves
// its outcomes in `window.__results`, then sets `window.__done`; the driver reads
// them and loads the next page. A page may ask the driver to act from outside by
// setting `window.__request` (tests/app/pages/harness.js): closing the window,
// killing the page's web process, or reading this process's memory.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "../update/https_test_server.hpp"
#include "app/run.hpp"

namespace velquora::app::page_test {

// Serves tests/app/pages with the certificates of a CA made for this run, on two
// ports (two origins). The program's update manifest is its releases/latest.json.
class PageServer {
  public:
    PageServer();
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    [[nodiscard]] std::string url(std::string_view path) const;
    // The same pages from another origin (another port).
    [[nodiscard]] std::string other_url(std::string_view path) const;
    [[nodiscard]] std::string ca_pem() const { return test::read_file(certificates_.ca_file()); }
    [[nodiscard]] const std::filesystem::path& scratch() const { return dir_.path(); }

  private:
    test::ScratchDir dir_;
    test::TestCertificates certificates_;
    test::HostProcess process_;
    int port_ = 0;
    int other_port_ = 0;
};

struct PageRunOptions {
    // Paths under the server, visited in this order; the first is the service URL.
    std::vector<std::string> pages;
    // Bare-name commands the pages may call besides the application's own.
    bridge::AppCommandHandler commands;
    // After the last page, close the main window through the window manager and
    // let the program end by itself; otherwise the driver ends the loop.
    bool close_at_end = false;
};

// This (the UI) process's memory at a moment a page chose.
struct MemoryReading {
    std::size_t heap_in_use = 0;  // bytes the C allocator has handed out and not taken back
    long resident_kib = 0;
};

struct PageRunReport {
    int status = -1;
    std::string errors;                             // the run's standard error
    std::map<std::string, nlohmann::json> results;  // by page path
    bool window_open_after_pages = false;           // the main window, once the last page was read
    // By "<page path> <label>", for each measure(label) of harness.js.
    std::map<std::string, MemoryReading> memory;
};

// Runs the program once; returns when its event loop has ended.
PageRunReport run_pages(const PageServer& server, PageRunOptions options);

}  // namespace velquora::app::page_test
