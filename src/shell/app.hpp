#pragma once
// The application runtime: what the program is made of (plugins, managed state,
// scheme handlers, hooks, setup) assembled on a builder, then one App that owns the
// toolkit, the windows and web views by label, the resource tables and the task
// pool, and runs the event loop.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/path.hpp"
#include "base/task_pool.hpp"
#include "platform/toolkit.hpp"
#include "shell/managed_state.hpp"
#include "shell/plugin.hpp"
#include "shell/resource_table.hpp"

namespace velquora::shell {

class App;

// Which web view a request, message or page load belongs to.
struct WebViewContext {
    std::string window_label;
    std::string webview_label;
};

// What every web view of the process shares.
struct WebViewEnvironment {
    base::Path data_folder;
    base::Path cache_folder;
    std::string language;
    base::Path extra_ca_file;
    std::string browser_arguments;
};

// One window to create when the event loop is ready, with its one web view.
struct WindowPlan {
    platform::WindowOptions window;
    std::string url;  // the web view's first page
    bool zoom_hotkeys = true;
    bool devtools = false;
    bool javascript_disabled = false;
    bool use_https_scheme = false;
    std::string user_agent;
    std::string proxy_url;
};

// The process's exit status after a fatal start-up error.
inline constexpr int exit_fatal = 101;

// The error that stops the application when `cause` fails it at start or while it runs.
base::Error running_failure(const base::Error& cause);

using SetupStep = std::function<base::Result<void>(App&)>;
using PageLoadHook = std::function<void(App&, platform::WebView&, const platform::PageLoadEvent&)>;
// The process rendering a web view's pages is gone (platform::WebViewOptions).
using ProcessGoneHook = std::function<void(App&, platform::WebView&, platform::ProcessGone)>;
using UriSchemeHandler =
    std::function<void(App&, const WebViewContext&, platform::SchemeRequest, platform::SchemeResponder)>;
using MessageHandler = std::function<void(App&, const WebViewContext&, const platform::WebMessage&)>;
using WindowEventHandler = std::function<void(App&, const std::string& label, const platform::WindowEvent&)>;
// May prevent the close; the window closes when no handler does.
using CloseRequestHandler = std::function<void(App&, const std::string& label, platform::CloseRequest&)>;
// A window and its web view have just been made (web view label in the context).
using WebViewCreatedHandler = std::function<void(App&, const WebViewContext&)>;
// Scripts for one web view, given its labels and whether it uses the https form of
// custom-scheme addresses.
using InitScriptProvider =
    std::function<std::vector<std::string>(const WebViewContext&, bool use_https_scheme)>;

struct AppParts {
    std::vector<std::unique_ptr<Plugin>> plugins;
    StateRegistry state;
    std::vector<std::pair<std::string, UriSchemeHandler>> schemes;
    std::vector<InitScriptProvider> init_scripts;
    MessageHandler on_message;
    PageLoadHook on_page_load;
    ProcessGoneHook on_process_gone;
    WindowEventHandler on_window_event;
    CloseRequestHandler on_close_requested;
    WebViewCreatedHandler on_web_view_created;
    SetupStep setup;
};

class AppBuilder {
  public:
    AppBuilder& plugin(std::unique_ptr<Plugin> plugin);
    // A second value of one type makes build() fail with the state error.
    template <typename T> AppBuilder& manage(std::shared_ptr<T> value)
    {
        if (auto managed = parts_.state.manage(std::move(value)); !managed && !error_)
            error_ = managed.error();
        return *this;
    }
    // Served on every web view; one handler per scheme name.
    AppBuilder& uri_scheme(std::string name, UriSchemeHandler handler);
    // Injected into every frame of every document, in the order added.
    AppBuilder& init_script(std::string source);
    // Scripts that depend on the web view; taken in the same order as init_script's.
    AppBuilder& init_scripts(InitScriptProvider provider);
    AppBuilder& on_message(MessageHandler handler);
    AppBuilder& on_page_load(PageLoadHook hook);
    AppBuilder& on_process_gone(ProcessGoneHook hook);
    AppBuilder& on_window_event(WindowEventHandler handler);
    AppBuilder& on_close_requested(CloseRequestHandler handler);
    AppBuilder& on_web_view_created(WebViewCreatedHandler handler);
    AppBuilder& setup(SetupStep step);

    // Makes the application and initialises the plugins in registration order.
    base::Result<std::unique_ptr<App>> build(std::unique_ptr<platform::Toolkit> toolkit,
                                             std::vector<WindowPlan> windows,
                                             WebViewEnvironment environment) &&;

  private:
    AppParts parts_;
    std::optional<base::Error> error_;
};

class App {
  public:
    App(AppParts parts, std::unique_ptr<platform::Toolkit> toolkit, std::vector<WindowPlan> windows,
        WebViewEnvironment environment);
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    ~App();

    // Runs the event loop. When it is ready, creates the planned windows (each starts
    // loading its page), then runs the setup step. Returns the exit status: 0 once the
    // last window is gone. A failure to create a window or web view, or of the setup
    // step, ends the loop and comes back as the error ("Failed to setup app: {}" for
    // the setup step).
    base::Result<int> run();

    // Any thread: runs the task on the UI thread.
    void post(std::function<void()> task);
    // Any thread: ends the event loop with this status.
    void exit(int status);

    [[nodiscard]] platform::Toolkit& toolkit() { return *toolkit_; }
    [[nodiscard]] base::TaskPool& tasks() { return tasks_; }
    [[nodiscard]] std::span<const std::unique_ptr<Plugin>> plugins() const { return parts_.plugins; }

    // UI thread. Null when no such window or web view exists (any more).
    [[nodiscard]] std::shared_ptr<platform::Window> window(std::string_view label) const;
    [[nodiscard]] std::shared_ptr<platform::WebView> web_view(std::string_view label) const;
    [[nodiscard]] std::vector<std::string> window_labels() const;

    template <typename T> [[nodiscard]] std::shared_ptr<T> state() const { return parts_.state.get<T>(); }

    [[nodiscard]] ResourceTable& resources() { return resources_; }
    // The table of a window or web view; created on first use.
    ResourceTable& window_resources(const std::string& label);
    ResourceTable& web_view_resources(const std::string& label);

    // Releases every page-facing resource and hides every window; for callers that end
    // the process themselves (installer hand-off, second launch).
    void exit_cleanup();

  private:
    friend class AppBuilder;
    base::Result<void> initialize_plugins();
    void on_ready();
    void create_window(const WindowPlan& plan);
    void web_view_created(base::Result<std::shared_ptr<platform::WebView>> created);
    void run_setup_when_ready();
    void window_event(const std::string& label, const platform::WindowEvent& event);
    void fail(base::Error error);
    platform::WebViewOptions web_view_options(const WindowPlan& plan);

    AppParts parts_;
    std::unique_ptr<platform::Toolkit> toolkit_;
    std::vector<WindowPlan> plans_;
    WebViewEnvironment environment_;
    std::map<std::string, std::shared_ptr<platform::Window>, std::less<>> windows_;
    std::map<std::string, std::shared_ptr<platform::WebView>, std::less<>> web_views_;
    std::size_t pending_web_views_ = 0;
    bool setup_done_ = false;
    std::optional<base::Error> failure_;
    ResourceTable resources_;
    std::mutex tables_mutex_;
    std::map<std::string, std::unique_ptr<ResourceTable>> window_tables_;
    std::map<std::string, std::unique_ptr<ResourceTable>> web_view_tables_;
    base::TaskPool tasks_;
};

}  // namespace velquora::shell
