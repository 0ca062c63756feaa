#pragma once
// Shared state of the GTK backend: the UI task queue and the web contexts.
// Private to src/platform/gtk/.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>

#include <webkit2/webkit2.h>

#include "base/error.hpp"
#include "platform/web_view.hpp"

namespace velquora::platform::gtk {

class WebViewGtk;

// FIFO of tasks for the UI thread, fed from any thread. One idle source drains it,
// so tasks run in posting order (GLib does not promise FIFO among separate idle
// sources).
class UiQueue : public std::enable_shared_from_this<UiQueue> {
  public:
    static std::shared_ptr<UiQueue> make(std::thread::id ui_thread)
    {
        return std::shared_ptr<UiQueue>(new UiQueue(ui_thread));
    }
    void post(std::function<void()> task);
    [[nodiscard]] bool on_ui_thread() const { return std::this_thread::get_id() == ui_thread_; }
    // Any thread. Queued tasks and later posts are dropped (the program is ending).
    void close();

  private:
    explicit UiQueue(std::thread::id ui_thread) : ui_thread_(ui_thread) {}
    std::shared_ptr<UiQueue> shared_from_this_() { return shared_from_this(); }
    static gboolean drain(gpointer data);
    // Adds an idle source that drains the queue.
    void schedule();
    std::thread::id ui_thread_;
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    bool scheduled_ = false;
    bool closed_ = false;
};

// One WebKitWebContext per distinct data folder / proxy / language / CA setting:
// WebKitGTK keeps these per context, not per view.
struct ContextEntry {
    WebKitWebContext* context = nullptr;
    GTlsDatabase* extra_ca = nullptr;  // null without an extra CA file
    std::set<std::string> schemes;     // registered on the context
    std::unordered_map<WebKitWebView*, WebViewGtk*> views;
};

class Backend {
  public:
    Backend();
    ~Backend();
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;

    [[nodiscard]] const std::shared_ptr<UiQueue>& queue() const { return queue_; }
    [[nodiscard]] bool on_ui_thread() const { return queue_->on_ui_thread(); }

    base::Result<ContextEntry*> context_for(const WebViewOptions& options, const std::string& language);
    // Registers the scheme on the context once; requests reach the view that made them.
    void ensure_scheme(ContextEntry& entry, const std::string& scheme);

  private:
    std::shared_ptr<UiQueue> queue_;
    std::map<std::string, std::unique_ptr<ContextEntry>> contexts_;
};

// Reads a scheme request's body without ever letting WebKit crash this process
// (see the source), bounded by max_scheme_body_bytes.
base::Result<std::string> read_scheme_body(WebKitURISchemeRequest* request);

// The user's interface language as a BCP 47 tag.
std::string user_language();

}  // namespace velquora::platform::gtk
