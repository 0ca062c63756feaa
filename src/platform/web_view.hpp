#pragma once
// A web view inside a window: the page runtime the rest of the program drives
// with plain values (scripts, scheme handlers, callbacks). It knows nothing of the
// page bridge built on top of it.
//
// Threads: a WebView is used on the UI thread, except where a method says "any
// thread". Every callback below runs on the UI thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/path.hpp"
#include "platform/geometry.hpp"
#include "platform/scheme.hpp"

namespace velquora::platform {

// Backends run every script in every frame (the bridge relies on that).
struct InitScript {
    std::string source;
};

// A string posted by page script through `window.ipc.postMessage(message)`, which
// the web view defines (frozen) in every frame before any init script; the value
// posted is passed on as it is, and values other than strings are not delivered.
// The frame fields are stamped by the runtime for the frame that posted, never
// taken from the page's own claims.
struct WebMessage {
    std::string text;
    std::string frame_url;     // URL of the posting document
    std::string frame_origin;  // its serialised origin ("null" for an opaque one)
    bool top_frame = false;    // posted by the top-level document
};

enum class PageLoadPhase {
    started,   // the navigation's new document exists (init scripts already ran)
    finished,  // the navigation completed (successfully or not)
};

struct PageLoadEvent {
    PageLoadPhase phase;
    std::string url;  // the web view's URL at that moment
};

// Why the runtime's process that renders a web view's pages went away. The view
// shows nothing more until it reloads or navigates.
enum class ProcessGone {
    crashed,
    out_of_memory,
    unresponsive,  // hung; the runtime gave up on it
    ended,         // ended from outside or by the runtime itself
};

struct Rgba {
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
};

struct WebViewOptions {
    std::string label;
    // First navigation. A `data:` URL is refused. Empty: about:blank.
    std::string url;

    // Run in list order at every document creation, in every frame (cross-origin
    // frames included), before the document's own scripts.
    std::vector<InitScript> init_scripts;

    // Registers a custom scheme handler; a second handler for the same name, or a
    // name that is no custom scheme (see is_custom_scheme_name), is refused.
    base::Result<void> register_scheme(std::string name, SchemeHandler handler);
    [[nodiscard]] bool has_scheme(std::string_view name) const;
    [[nodiscard]] const std::vector<std::pair<std::string, SchemeHandler>>& schemes() const
    {
        return schemes_;
    }

    // Called for every WebMessage, in the order each frame posted them.
    std::function<void(const WebMessage&)> on_message;
    // Called with `started` then `finished` for each navigation of the top-level
    // document (a new navigation may start before the previous one finished).
    std::function<void(const PageLoadEvent&)> on_page_load;
    // Called on the UI thread when the process rendering the view's pages is gone.
    std::function<void(ProcessGone)> on_process_gone;

    // Per-user folders for the runtime's persistent data (cookies, storage) and its
    // caches. Empty cache_folder: caches live under data_folder. Empty data_folder:
    // non-persistent, in-memory data (tests).
    base::Path data_folder;
    base::Path cache_folder;
    // Preferred language of pages (BCP 47, e.g. "en-US"); empty: the user's locale.
    std::string language;
    // PEM file of extra certificate authorities trusted for https pages besides the
    // system store; empty: none. Only server certificates that chain to one of them
    // (and name the host) are accepted; no other TLS check is relaxed.
    base::Path extra_ca_file;
    // Proxy for all web traffic of the view, "http://host:port" or
    // "socks5://host:port"; empty: the system's.
    std::string proxy_url;
    bool autoplay = true;  // media may play without a user gesture
    // Runtime switches (WebView2 only; built by the desktop layer). WebKitGTK has
    // its own settings for proxy and autoplay, taken from the fields above.
    std::string browser_arguments;
    bool use_https_scheme = false;  // WebView2: `https://N.localhost` form

    bool devtools = false;
    bool zoom_hotkeys = true;  // keyboard and wheel/pinch zoom of the runtime
    bool back_forward_gestures = false;
    bool default_context_menus = true;
    bool javascript_disabled = false;
    std::string user_agent;  // empty: the runtime's
    std::optional<Rgba> background;
    bool transparent = false;
    bool focus = true;  // take keyboard focus when created

  private:
    std::vector<std::pair<std::string, SchemeHandler>> schemes_;
};

// The checks every backend applies before creating a web view or navigating:
// refuses a `data:` URL ("data URLs are not supported") and a text that is no
// absolute URL.
base::Result<void> check_navigation_url(std::string_view url);

class WebView {
  public:
    virtual ~WebView() = default;

    [[nodiscard]] virtual const std::string& label() const = 0;
    // The form in which this view addresses custom schemes.
    [[nodiscard]] virtual SchemeForm scheme_form() const = 0;
    [[nodiscard]] virtual std::string url() const = 0;

    // Any thread. Runs the script in the top-level document; the result is dropped.
    virtual void evaluate_script(std::string script) = 0;
    // Any thread. `done` runs later on the UI thread with the result as JSON text
    // ("null" for undefined or an unserialisable value), or the script's exception
    // as an Error. Not called when the view is gone first.
    virtual void evaluate_script(std::string script, std::function<void(base::Result<std::string>)> done) = 0;

    // Any thread (errors of a call made off the UI thread are dropped). Refuses a
    // `data:` URL and a text that is no absolute URL.
    virtual base::Result<void> navigate(const std::string& url) = 0;
    virtual void reload() = 0;
    virtual void go_back() = 0;

    [[nodiscard]] virtual double zoom() const = 0;           // 1.0 = 100 %
    virtual base::Result<void> set_zoom(double factor) = 0;  // factor > 0

    virtual void open_devtools() = 0;
    virtual void focus() = 0;

    // Where the view sits in its window's inner area, and how large, in physical pixels.
    [[nodiscard]] virtual PhysicalPosition position() const = 0;
    [[nodiscard]] virtual PhysicalSize size() const = 0;
};

}  // namespace velquora::platform
