/*
 * Collects plugins, hooks and scripts on a builder, moves them into one App, and drives that App
 * from its first event-loop task to its exit status. App::run() posts on_ready(), which creates
 * each planned window and asks it for a web view; the answers come back through
 * web_view_created(), and the setup step runs once none is pending. Window and web view share one
 * label, the key under which the callbacks find them again. Start-up errors meet in fail(), which
 * keeps the first one for run() to return.
 */
#include "shell/app.hpp"

#include <type_traits>
#include <variant>

namespace velquora::shell {

AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> plugin)
{
    parts_.plugins.push_back(std::move(plugin));
    return *this;
}

AppBuilder& AppBuilder::uri_scheme(std::string name, UriSchemeHandler handler)
{
    parts_.schemes.emplace_back(std::move(name), std::move(handler));
    return *this;
}

AppBuilder& AppBuilder::init_script(std::string source)
{
    // Fixed text is wrapped as a provider that ignores both arguments, so it shares one list with
    // init_scripts() and the order of registration holds across both.
    parts_.init_scripts.push_back([source = std::move(source)](const WebViewContext&, bool) {
        return std::vector<std::string>{source};
    });
    return *this;
}

AppBuilder& AppBuilder::init_scripts(InitScriptProvider provider)
{
    parts_.init_scripts.push_back(std::move(provider));
    return *this;
}

AppBuilder& AppBuilder::on_close_requested(CloseRequestHandler handler)
{
    // There is one slot per hook, unlike the lists above: a second call replaces the earlier
    // handler.
    parts_.on_close_requested = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::on_web_view_created(WebViewCreatedHandler handler)
{
    parts_.on_web_view_created = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::on_message(MessageHandler handler)
{
    parts_.on_message = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::on_page_load(PageLoadHook hook)
{
    parts_.on_page_load = std::move(hook);
    return *this;
}

AppBuilder& AppBuilder::on_process_gone(ProcessGoneHook hook)
{
    parts_.on_process_gone = std::move(hook);
    return *this;
}

AppBuilder& AppBuilder::on_window_event(WindowEventHandler handler)
{
    parts_.on_window_event = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::setup(SetupStep step)
{
    parts_.setup = std::move(step);
    return *this;
}

base::Result<std::unique_ptr<App>> AppBuilder::build(std::unique_ptr<platform::Toolkit> toolkit,
                                                     std::vector<WindowPlan> windows,
                                                     WebViewEnvironment environment) &&
{
    // An error kept by manage() surfaces here, before an App exists or a plugin has run.
    if (error_)
        return std::unexpected(*error_);
    // The collected parts are moved out, which leaves the builder spent; that is why build() can
    // only be called on an rvalue.
    auto app = std::make_unique<App>(std::move(parts_), std::move(toolkit), std::move(windows),
                                     std::move(environment));
    // Plugins receive a complete App, but no window exists yet, since windows are created from
    // run().
    if (auto initialised = app->initialize_plugins(); !initialised)
        return std::unexpected(initialised.error());
    return app;
}

App::App(AppParts parts, std::unique_ptr<platform::Toolkit> toolkit, std::vector<WindowPlan> windows,
         WebViewEnvironment environment)
    : parts_(std::move(parts)), toolkit_(std::move(toolkit)), plans_(std::move(windows)),
      environment_(std::move(environment))
{
}

base::Error running_failure(const base::Error& cause)
{
    return base::Error::format("error while running application: {}", cause.text());
}

App::~App()
{
    // Workers may still post to the toolkit; stop them before it goes. A worker may
    // be waiting for the answer of a task that the ended loop will never run: the
    // dropped task releases it.
    toolkit_->discard_tasks();
    tasks_.shutdown();
}

base::Result<void> App::initialize_plugins()
{
    // The first plugin that fails ends the loop, so those registered after it are not initialised.
    for (const auto& plugin : parts_.plugins)
        if (auto initialised = plugin->initialize(*this); !initialised)
            return std::unexpected(running_failure(initialised.error()));
    return {};
}

base::Result<int> App::run()
{
    // Posted before the loop starts, so that windows are created from inside the running loop.
    toolkit_->post([this] { on_ready(); });
    const int status = toolkit_->run();
    // A recorded failure outranks the loop's status: after fail() the caller gets the error, not
    // exit_fatal as a value.
    if (failure_)
        return std::unexpected(*failure_);
    return status;
}

void App::post(std::function<void()> task)
{
    toolkit_->post(std::move(task));
}

void App::exit(int status)
{
    toolkit_->quit(status);
}

void App::on_ready()
{
    for (const auto& plan : plans_) {
        create_window(plan);
        if (failure_)
            return;
    }
    // With no planned windows there is no web view answer to wait for, so this call is what starts
    // the setup step.
    run_setup_when_ready();
}

void App::run_setup_when_ready()
{
    // The setup step finds every window and its web view in place.
    if (failure_ || pending_web_views_ > 0 || setup_done_)
        return;
    // Set before the step is called, so a later call cannot run it a second time, even if the step
    // fails.
    setup_done_ = true;
    if (parts_.setup)
        if (auto done = parts_.setup(*this); !done)
            fail(base::Error::format("Failed to setup app: {}", done.error().text()));
}

platform::WebViewOptions App::web_view_options(const WindowPlan& plan)
{
    platform::WebViewOptions options;
    const std::string label = plan.window.label;
    const WebViewContext context{label, label};
    options.label = label;
    options.url = plan.url;
    // Scripts keep provider order, and within one provider the order of its returned list.
    for (const auto& provider : parts_.init_scripts)
        for (auto& source : provider(context, plan.use_https_scheme))
            options.init_scripts.push_back(platform::InitScript{std::move(source)});
    for (const auto& [name, handler] : parts_.schemes) {
        // The builder took one handler per name; a clash here is a programming error
        // that creation reports.
        (void)options.register_scheme(name, [this, context, handler](platform::SchemeRequest request,
                                                                     platform::SchemeResponder responder) {
            handler(*this, context, std::move(request), std::move(responder));
        });
    }
    // Hooks that were not registered leave their option unset instead of installing a callback
    // that would call an empty function.
    if (parts_.on_message)
        options.on_message = [this, context](const platform::WebMessage& message) {
            parts_.on_message(*this, context, message);
        };
    if (parts_.on_page_load)
        options.on_page_load = [this, label](const platform::PageLoadEvent& event) {
            // The view is looked up when the event arrives, not captured. An event that comes
            // before web_view_created() has stored the view, or after the window was destroyed, is
            // dropped.
            if (auto view = web_view(label))
                parts_.on_page_load(*this, *view, event);
        };
    if (parts_.on_process_gone)
        options.on_process_gone = [this, label](platform::ProcessGone reason) {
            if (auto view = web_view(label))
                parts_.on_process_gone(*this, *view, reason);
        };
    options.data_folder = environment_.data_folder;
    options.cache_folder = environment_.cache_folder;
    options.language = environment_.language;
    options.extra_ca_file = environment_.extra_ca_file;
    options.browser_arguments = environment_.browser_arguments;
    options.proxy_url = plan.proxy_url;
    options.use_https_scheme = plan.use_https_scheme;
    options.devtools = plan.devtools;
    options.zoom_hotkeys = plan.zoom_hotkeys;
    options.javascript_disabled = plan.javascript_disabled;
    options.user_agent = plan.user_agent;
    options.focus = plan.window.focus;
    return options;
}

void App::create_window(const WindowPlan& plan)
{
    auto created = toolkit_->create_window(plan.window);
    if (!created) {
        fail(running_failure(created.error()));
        return;
    }
    auto window = std::move(*created);
    const std::string label = plan.window.label;
    windows_.insert_or_assign(label, window);
    window->on_event([this, label](const platform::WindowEvent& event) { window_event(label, event); });
    window->on_close_requested([this, label](platform::CloseRequest& request) {
        if (parts_.on_close_requested)
            parts_.on_close_requested(*this, label, request);
    });
    // Counted before the request, so that an answer delivered during the call finds at least 1 to
    // subtract; the counter is unsigned and would wrap below 0.
    ++pending_web_views_;
    window->create_web_view(web_view_options(plan),
                            [this](base::Result<std::shared_ptr<platform::WebView>> created_view) {
                                web_view_created(std::move(created_view));
                            });
}

void App::web_view_created(base::Result<std::shared_ptr<platform::WebView>> created)
{
    // A failed creation also counts as answered. With two views pending, the first success takes
    // the count from 2 to 1 and setup waits; the second takes it to 0 and setup runs.
    --pending_web_views_;
    if (!created) {
        fail(running_failure(created.error()));
        return;
    }
    const std::string label = (*created)->label();
    web_views_.insert_or_assign(label, std::move(*created));
    // The view is already stored, so the hook can fetch it by label, and the hook finishes before
    // setup can start.
    if (parts_.on_web_view_created)
        parts_.on_web_view_created(*this, WebViewContext{label, label});
    run_setup_when_ready();
}

void App::window_event(const std::string& label, const platform::WindowEvent& event)
{
    // The handler runs before the maps change, so during Destroyed it can still look up the window
    // and its web view.
    if (parts_.on_window_event)
        parts_.on_window_event(*this, label, event);
    if (!std::holds_alternative<platform::window_event::Destroyed>(event))
        return;
    windows_.erase(label);
    web_views_.erase(label);
    // The last window gone ends the program normally; nothing keeps it alive.
    if (windows_.empty() && !failure_)
        toolkit_->quit(0);
}

void App::fail(base::Error error)
{
    // Only the first error is kept; later ones are usually its consequences and are dropped.
    if (failure_)
        return;
    // Recorded before windows are destroyed: window_event() checks it, and so does not quit with
    // status 0 when the last window goes.
    failure_ = std::move(error);
    // No window outlives a fatal start-up error.
    auto windows = windows_;
    // Walks a copy, because a Destroyed event raised by destroy() erases from windows_ and would
    // invalidate the iteration.
    for (auto& [label, window] : windows)
        window->destroy();
    toolkit_->quit(exit_fatal);
}

std::shared_ptr<platform::Window> App::window(std::string_view label) const
{
    const auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second;
}

std::shared_ptr<platform::WebView> App::web_view(std::string_view label) const
{
    const auto found = web_views_.find(label);
    return found == web_views_.end() ? nullptr : found->second;
}

std::vector<std::string> App::window_labels() const
{
    std::vector<std::string> labels;
    for (const auto& [label, window] : windows_)
        labels.push_back(label);
    return labels;
}

ResourceTable& App::window_resources(const std::string& label)
{
    // The lock covers finding or creating the entry, not later use of the table. The returned
    // reference stays valid when the map grows, because each table sits behind its own pointer.
    const std::lock_guard lock(tables_mutex_);
    auto& table = window_tables_[label];
    if (!table)
        table = std::make_unique<ResourceTable>();
    return *table;
}

ResourceTable& App::web_view_resources(const std::string& label)
{
    const std::lock_guard lock(tables_mutex_);
    auto& table = web_view_tables_[label];
    if (!table)
        table = std::make_unique<ResourceTable>();
    return *table;
}

void App::exit_cleanup()
{
    resources_.clear();
    // Windows are hidden, not destroyed, so windows_ keeps its entries during the walk and the
    // last-window quit is not triggered.
    for (const auto& [label, window] : windows_) {
        window_resources(label).clear();
        window->hide();
    }
    for (const auto& [label, view] : web_views_)
        web_view_resources(label).clear();
}

}  // namespace velquora::shell
