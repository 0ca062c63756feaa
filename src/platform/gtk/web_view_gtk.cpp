/*
 * Hosts a page in a WebKitGTK view and carries messages, page loads, custom-scheme requests and
 * script results between it and the callbacks in its options. Creation checks the URL, finds or
 * makes a web context shared by views with the same folders, proxy, language and extra CA,
 * registers the schemes there, and only then builds the widget and starts loading. WebKit calls
 * back per context for schemes, so a map from widget to view routes each request. Widgets are
 * touched on the UI thread; script and navigation calls from other threads are queued to it, and
 * dropped if the widget has been destroyed by then.
 */
#include "platform/gtk/web_view_gtk.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string_view>

#include "base/proxy_url.hpp"
#include "base/text_format.hpp"
#include "platform/gtk/file_drag_gtk.hpp"

namespace velquora::platform::gtk {

// build() injects the channel script into the page's own world and the forwarder into the isolated
// one. Without extern, constants at namespace scope would have internal linkage and could not be
// defined in another source file.
extern const std::string_view ipc_channel_script;
extern const std::string_view ipc_forwarder_script;

namespace {

// The isolated world of the message forwarder and the handler it posts to.
constexpr const char* ipc_world = "velquora-ipc";
// The name serves twice in build(): to register the handler and as the detail of the signal that
// delivers its messages. The two must match, or no message arrives.
constexpr const char* ipc_handler = "velquoraIpc";

// Loads retried per host after a TLS error that the extra trusted CA resolves.
constexpr int max_tls_retries = 3;

// Zoom steps of the keyboard and wheel gestures, as factors.
constexpr std::array<double, 17> zoom_steps{0.25, 0.33, 0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                            1.25, 1.5,  1.75, 2.0,  2.5,  3.0, 4.0, 5.0};

// Ends a request that has no handler to go to. It takes no reference and gives none back, unlike
// the path through finisher().
void finish_with_error(WebKitURISchemeRequest* request, const char* message)
{
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// Builds WebKit's response in the order body, status, headers, and hands it over. It must run on
// the UI thread; finisher() sees to that. The caller still owns its reference to the request
// afterwards.
void finish_request(WebKitURISchemeRequest* request, SchemeResponse response)
{
    // The body moves into the stream WebKit reads; it is freed with the GBytes.
    auto* body = new std::string(std::move(response.body));
    // The pointer is taken from the heap string, after the move. The characters of a short string
    // lie inside the string object itself, so a pointer into response.body would dangle once this
    // function returns, while WebKit may still be reading.
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, body);
    const auto length = static_cast<gint64>(g_bytes_get_size(bytes));
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    // The stream holds its own reference to the bytes, so ours can go now; the length had to be
    // read before this.
    g_bytes_unref(bytes);

    WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, length);
    const auto status = static_cast<guint>(response.status);
    webkit_uri_scheme_response_set_status(answer, status, soup_status_get_phrase(status));
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers.entries()) {
        // Appending rather than replacing keeps repeated names, such as several Set-Cookie lines,
        // as separate headers.
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    // Page script sees only the headers; the loader needs the MIME type set apart,
    // or a navigation to the response is abandoned ("Frame load interrupted").
    if (const auto type = response.headers.get("Content-Type")) {
        // Parameters are cut off: "text/html; charset=utf-8" gives "text/html". Without a
        // semicolon, find returns npos and substr keeps the whole value.
        const std::string mime(type->substr(0, type->find(';')));
        webkit_uri_scheme_response_set_content_type(answer, mime.c_str());
    }
    // The response takes ownership of the headers here, which is why they are not released below
    // with the answer and the stream.
    webkit_uri_scheme_response_set_http_headers(answer, headers);
    webkit_uri_scheme_request_finish_with_response(request, answer);
    g_object_unref(answer);
    g_object_unref(stream);
}

// The backend's end of a responder: finishes the request on the UI thread,
// whichever thread answers. SchemeResponder calls it exactly once, so the request's
// reference is always given back there.
SchemeResponder::Finish finisher(std::weak_ptr<UiQueue> weak_queue, WebKitURISchemeRequest* request)
{
    // This reference keeps the request usable after the scheme callback has returned, so a handler
    // may answer much later. It is given back right after finish_request(), on either path below.
    g_object_ref(request);
    return [weak_queue = std::move(weak_queue), request](SchemeResponse response) {
        auto queue = weak_queue.lock();
        if (!queue) {
            return;  // the toolkit is gone; the request leaks rather than being touched off-thread
        }
        if (queue->on_ui_thread()) {
            finish_request(request, std::move(response));
            g_object_unref(request);
            return;
        }
        // The lambda is mutable because the response is moved out of its capture; otherwise the
        // body would be copied. The request reference travels with the task as a bare pointer and
        // is released by the task itself.
        queue->post([request, response = std::move(response)]() mutable {
            finish_request(request, std::move(response));
            g_object_unref(request);
        });
    };
}

// Reads a property without converting it: a missing property or one of another type, such as the
// number 5, gives no value instead of the text "undefined" or "5". The property value and the
// characters are both owned here and released before returning.
std::optional<std::string> string_property(JSCValue* object, const char* name)
{
    JSCValue* value = jsc_value_object_get_property(object, name);
    std::optional<std::string> text;
    if (value != nullptr && jsc_value_is_string(value)) {
        char* chars = jsc_value_to_string(value);
        text = chars;
        g_free(chars);
    }
    if (value != nullptr) {
        g_object_unref(value);
    }
    return text;
}

}  // namespace

// One web view and the C++ side of its signals. The object and the GTK widget can end in either
// order: if the widget goes first, on_destroy() clears alive_ and later calls turn into no-ops,
// defaults or errors; if the object goes first, the destructor destroys the widget. build() must
// follow construction once, with the object already held by a shared_ptr, because the signal
// handlers call shared_from_this().
class WebViewGtk final : public WebView, public std::enable_shared_from_this<WebViewGtk> {
  public:
    WebViewGtk(std::shared_ptr<Backend> backend, ContextEntry& entry, WebViewOptions options)
        : backend_(std::move(backend)), entry_(entry), options_(std::move(options))
    {
    }

    ~WebViewGtk() override
    {
        // Without build() there is no widget, no map entry and no signal to undo.
        if (view_ == nullptr) {
            return;
        }
        entry_.views.erase(view_);
        // Handlers are disconnected before the widget is destroyed. Otherwise gtk_widget_destroy
        // would call on_destroy() on an object already being destructed, and a late WebKit signal
        // could reach freed memory through the data pointer.
        g_signal_handlers_disconnect_by_data(view_, this);
        g_signal_handlers_disconnect_by_data(content_, this);
        // When the container has already destroyed the widget, only our own references are left to
        // drop; they are what kept both pointers valid until here.
        if (alive_) {
            gtk_widget_destroy(GTK_WIDGET(view_));
        }
        g_object_unref(view_);
        g_object_unref(content_);
    }

    // Sets everything up in dependency order: scripts and message handler on the content manager,
    // then the view made with it, then the signals and the map entry, and the load last, so that
    // the first document already meets all of them.
    void build(GtkWidget* container, std::function<void(const WindowEvent&)> on_file_drag)
    {
        content_ = webkit_user_content_manager_new();
        auto add_script = [&](std::string_view source, const char* world) {
            // A string_view need not end in a null character, which WebKit's C functions require,
            // hence the copy.
            const std::string text(source);
            WebKitUserScript* script =
                world == nullptr
                    ? webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
                    : webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                                       nullptr, nullptr);
            webkit_user_content_manager_add_script(content_, script);
            webkit_user_script_unref(script);
        };
        webkit_user_content_manager_register_script_message_handler_in_world(content_, ipc_handler,
                                                                             ipc_world);
        g_signal_connect(content_, (std::string("script-message-received::") + ipc_handler).c_str(),
                         G_CALLBACK(&WebViewGtk::on_script_message), this);
        // The forwarder goes into the isolated world, the only one where the message handler is
        // registered, so page script cannot reach that handler directly. The channel script is
        // added ahead of the caller's init scripts, so these can count on it.
        add_script(ipc_forwarder_script, ipc_world);
        add_script(ipc_channel_script, nullptr);
        for (const auto& script : options_.init_scripts) {
            if (!script.source.empty()) {
                add_script(script.source, nullptr);
            }
        }

        WebKitSettings* settings = webkit_settings_new();
        webkit_settings_set_enable_developer_extras(settings, options_.devtools ? TRUE : FALSE);
        webkit_settings_set_enable_javascript(settings, options_.javascript_disabled ? FALSE : TRUE);
        webkit_settings_set_enable_back_forward_navigation_gestures(
            settings, options_.back_forward_gestures ? TRUE : FALSE);
        if (!options_.user_agent.empty()) {
            webkit_settings_set_user_agent(settings, options_.user_agent.c_str());
        }
        // Turning autoplay off still lets media start by itself when it is silent; only playback
        // with sound has to wait for the user.
        WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies(
            "autoplay", options_.autoplay ? WEBKIT_AUTOPLAY_ALLOW : WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND,
            nullptr);

        // The context, content manager and policies are construct-only properties, so they have to
        // be passed to g_object_new and cannot be set on a finished view.
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", entry_.context,
                                             "user-content-manager", content_, "settings", settings,
                                             "website-policies", policies, nullptr));
        // A new widget has a floating reference that the container would otherwise take over.
        // Sinking it makes it ours, so view_ stays a valid pointer even after the container
        // destroys the widget.
        g_object_ref_sink(view_);
        g_object_unref(settings);
        g_object_unref(policies);

        if (options_.transparent || options_.background) {
            // Transparency wins when both options are set. Channels go from 0..255 to GDK's 0..1,
            // so 51 becomes 0.2.
            const Rgba colour = options_.transparent ? Rgba{0, 0, 0, 0} : *options_.background;
            const GdkRGBA rgba{colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, colour.a / 255.0};
            webkit_web_view_set_background_color(view_, &rgba);
        }

        g_signal_connect(view_, "load-changed", G_CALLBACK(&WebViewGtk::on_load_changed), this);
        g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&WebViewGtk::on_process_terminated),
                         this);
        g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(&WebViewGtk::on_tls_error), this);
        g_signal_connect(view_, "destroy", G_CALLBACK(&WebViewGtk::on_destroy), this);
        if (!options_.default_context_menus) {
            g_signal_connect(view_, "context-menu", G_CALLBACK(&WebViewGtk::on_context_menu), this);
        }
        if (options_.zoom_hotkeys) {
            g_signal_connect(view_, "key-press-event", G_CALLBACK(&WebViewGtk::on_key), this);
            g_signal_connect(view_, "scroll-event", G_CALLBACK(&WebViewGtk::on_scroll), this);
        }

        // The entry must exist before the load below: if the first URL uses a custom scheme,
        // on_scheme_request() finds this view only through the map.
        entry_.views[view_] = this;
        gtk_box_pack_start(GTK_BOX(container), GTK_WIDGET(view_), TRUE, TRUE, 0);
        if (on_file_drag) {
            watch_file_drags(GTK_WIDGET(view_), std::move(on_file_drag));
        }
        gtk_widget_show(GTK_WIDGET(view_));
        if (options_.focus) {
            gtk_widget_grab_focus(GTK_WIDGET(view_));
        }
        webkit_web_view_load_uri(view_, options_.url.empty() ? "about:blank" : options_.url.c_str());
    }

    // Called by the context's scheme callback for requests made by this view.
    void handle_scheme_request(WebKitURISchemeRequest* request)
    {
        const std::string_view scheme = webkit_uri_scheme_request_get_scheme(request);
        // The handlers are asked for anew with each request, and the first entry with the same
        // name is used. The context is shared, so a scheme registered for another view can arrive
        // here without a handler; that request ends with an error.
        const auto& schemes = options_.schemes();
        const auto found = std::ranges::find(schemes, scheme, [](const auto& entry) { return entry.first; });
        if (found == schemes.end()) {
            finish_with_error(request, "no handler for this scheme in this web view");
            return;
        }
        SchemeRequest incoming;
        const char* method = webkit_uri_scheme_request_get_http_method(request);
        incoming.method = method != nullptr ? method : "GET";
        incoming.url = webkit_uri_scheme_request_get_uri(request);
        if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
            SoupMessageHeadersIter iter;
            soup_message_headers_iter_init(&iter, headers);
            const char* name = nullptr;
            const char* value = nullptr;
            while (soup_message_headers_iter_next(&iter, &name, &value) != FALSE) {
                incoming.headers.append(name, value);
            }
        }
        // The reader works only while the handler runs: the request may be finished
        // and released as soon as the handler has answered.
        auto open = std::make_shared<bool>(true);
        // The flag is shared between this closure and the end of the function. The first read
        // clears it before touching the stream, so a second read fails even if the first one did;
        // a reader kept beyond the handler finds it cleared below.
        incoming.body_reader = [request, open]() -> base::Result<std::string> {
            if (!*open) {
                return base::fail("the request body can only be read while its handler runs");
            }
            *open = false;  // once: the body stream is consumed
            return read_scheme_body(request);
        };
        // The responder carries its own reference to the request, so the handler may keep it and
        // answer after this function has returned.
        SchemeResponder responder(finisher(backend_->queue(), request));
        // The handler may drop the last outside reference to this view, for example by closing its
        // window. The local one keeps the object alive until the call is over.
        auto keep = shared_from_this();
        found->second(std::move(incoming), std::move(responder));
        *open = false;
    }

    [[nodiscard]] const std::string& label() const override { return options_.label; }
    [[nodiscard]] SchemeForm scheme_form() const override { return SchemeForm::native; }

    // Empty once the widget is gone, and also while WebKit has no URI for the view. It reads the
    // widget directly, so it belongs on the UI thread.
    [[nodiscard]] std::string url() const override
    {
        const char* uri = alive_ ? webkit_web_view_get_uri(view_) : nullptr;
        return uri != nullptr ? uri : "";
    }

    void evaluate_script(std::string script) override
    {
        on_ui([script = std::move(script)](WebViewGtk& self) {
            webkit_web_view_evaluate_javascript(self.view_, script.data(), static_cast<gssize>(script.size()),
                                                nullptr, nullptr, nullptr, nullptr, nullptr);
        });
    }

    // The result arrives later through on_evaluated(), on the UI thread. If the view goes away
    // before the script starts or before its result is in, `done` is destroyed without being
    // called, so a caller must not wait for it unconditionally.
    void evaluate_script(std::string script, std::function<void(base::Result<std::string>)> done) override
    {
        on_ui([script = std::move(script), done = std::move(done)](WebViewGtk& self) mutable {
            // Ownership passes through WebKit's user data pointer to on_evaluated(), which deletes
            // it.
            auto* pending = new PendingEvaluation{self.token_, std::move(done)};
            webkit_web_view_evaluate_javascript(self.view_, script.data(), static_cast<gssize>(script.size()),
                                                nullptr, nullptr, nullptr, &WebViewGtk::on_evaluated,
                                                pending);
        });
    }

    base::Result<void> navigate(const std::string& url) override
    {
        if (auto checked = check_navigation_url(url); !checked) {
            return checked;
        }
        // alive_ is read only on the UI thread, where it changes. A caller on another thread
        // therefore gets success once the URL passes the check, and the load is skipped if the
        // view is gone when the task runs.
        if (backend_->on_ui_thread() && !alive_) {
            return base::fail("the web view {} is gone", options_.label);
        }
        on_ui([url](WebViewGtk& self) { webkit_web_view_load_uri(self.view_, url.c_str()); });
        return {};
    }

    void reload() override
    {
        on_ui([](WebViewGtk& self) { webkit_web_view_reload(self.view_); });
    }

    void go_back() override
    {
        on_ui([](WebViewGtk& self) { webkit_web_view_go_back(self.view_); });
    }

    [[nodiscard]] double zoom() const override
    {
        return alive_ ? webkit_web_view_get_zoom_level(view_) : 1.0;
    }

    base::Result<void> set_zoom(double factor) override
    {
        // Written as a negation so that NaN, which compares false with everything, is rejected
        // too; isfinite then catches infinity. The factor need not be one of zoom_steps: 1.37 is
        // set as it is.
        if (!(factor > 0) || !std::isfinite(factor)) {
            return base::fail("zoom factor must be positive, not {}", factor);
        }
        if (!alive_) {
            return base::fail("the web view {} is gone", options_.label);
        }
        webkit_web_view_set_zoom_level(view_, factor);
        return {};
    }

    void open_devtools() override
    {
        // The inspector depends on the developer extras that build() enabled from the same option.
        if (alive_ && options_.devtools) {
            webkit_web_inspector_show(webkit_web_view_get_inspector(view_));
        }
    }

    void focus() override
    {
        if (alive_) {
            gtk_widget_grab_focus(GTK_WIDGET(view_));
        }
    }

    // The view's top left corner relative to its toplevel widget, in physical pixels. A view 30
    // application pixels below the top, at scale 2, reports y = 60. A destroyed view reports the
    // default position.
    [[nodiscard]] PhysicalPosition position() const override
    {
        if (!alive_) {
            return {};
        }
        auto* widget = GTK_WIDGET(view_);
        int x = 0;
        int y = 0;
        gtk_widget_translate_coordinates(widget, gtk_widget_get_toplevel(widget), 0, 0, &x, &y);
        const int scale = gtk_widget_get_scale_factor(widget);
        return {x * scale, y * scale};
    }

    [[nodiscard]] PhysicalSize size() const override
    {
        if (!alive_) {
            return {};
        }
        auto* widget = GTK_WIDGET(view_);
        const int scale = gtk_widget_get_scale_factor(widget);
        return {gtk_widget_get_allocated_width(widget) * scale,
                gtk_widget_get_allocated_height(widget) * scale};
    }

  private:
    // What a running evaluation needs when it ends. The token is weak, so a pending script does
    // not keep the view alive; it expires when the widget is destroyed or the view object goes.
    struct PendingEvaluation {
        std::weak_ptr<int> token;
        std::function<void(base::Result<std::string>)> done;
    };

    // Runs now on the UI thread, or later there when called from another thread;
    // dropped when the view is gone by then.
    template <typename F> void on_ui(F&& action)
    {
        if (backend_->on_ui_thread()) {
            if (alive_) {
                action(*this);
            }
            return;
        }
        // The weak pointer keeps a queued action from prolonging the view's life, and alive_ is
        // checked when the task runs, not when it is posted. The lambda is mutable because an
        // action may move from its captures, as the evaluation with a callback does.
        backend_->queue()->post([weak = weak_from_this(), action = std::forward<F>(action)]() mutable {
            if (auto self = weak.lock(); self && self->alive_) {
                action(*self);
            }
        });
    }

    static void on_evaluated(GObject* source, GAsyncResult* result, gpointer data)
    {
        // The unique_ptr frees the record on each return path below. The finish call comes before
        // the token check because it is what hands over the value or the error, and these must be
        // released even when nobody is waiting any more.
        std::unique_ptr<PendingEvaluation> pending(static_cast<PendingEvaluation*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (pending->token.expired()) {
            if (error != nullptr) {
                g_error_free(error);
            }
            if (value != nullptr) {
                g_object_unref(value);
            }
            return;
        }
        if (value == nullptr) {
            auto failure = base::fail("{}", error != nullptr ? error->message : "script evaluation failed");
            if (error != nullptr) {
                g_error_free(error);
            }
            pending->done(failure);
            return;
        }
        // The caller gets JSON, not plain text: the script 1 + 1 gives 2, while a string result
        // keeps its quotes. A result with no JSON form, such as undefined, is reported as null.
        char* json = jsc_value_to_json(value, 0);
        std::string text = json != nullptr ? json : "null";
        g_free(json);
        g_object_unref(value);
        pending->done(std::move(text));
    }

    // Takes the object the forwarder posts and passes it on as a WebMessage. A message whose text,
    // url or origin is missing or not a string is dropped without notice. The outer value is
    // borrowed from the result and not released here, unlike the property values.
    static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
    {
        auto* self = static_cast<WebViewGtk*>(data);
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        if (!self->options_.on_message || value == nullptr || !jsc_value_is_object(value)) {
            return;
        }
        auto text = string_property(value, "text");
        auto url = string_property(value, "url");
        auto origin = string_property(value, "origin");
        if (!text || !url || !origin) {
            return;
        }
        JSCValue* top = jsc_value_object_get_property(value, "top");
        // A missing "top" reads as undefined, which converts to false, so a message counts as
        // coming from the top frame only when it says so.
        const bool top_frame = top != nullptr && jsc_value_to_boolean(top) != FALSE;
        if (top != nullptr) {
            g_object_unref(top);
        }
        // The callback may release the view; this reference holds the object, and with it the
        // callback being run, until it returns.
        auto keep = self->shared_from_this();
        self->options_.on_message(
            WebMessage{std::move(*text), std::move(*url), std::move(*origin), top_frame});
    }

    // Reduces WebKit's load events to two phases; the started and redirected events are ignored.
    // The reported URL is the view's current one, which at commit is already that of the new
    // document.
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
    {
        auto* self = static_cast<WebViewGtk*>(data);
        PageLoadPhase phase;
        // COMMITTED, not STARTED: at STARTED the previous document is still the
        // one scripts run in.
        if (event == WEBKIT_LOAD_COMMITTED) {
            phase = PageLoadPhase::started;
        } else if (event == WEBKIT_LOAD_FINISHED) {
            phase = PageLoadPhase::finished;
        } else {
            return;
        }
        if (self->options_.on_page_load) {
            const char* uri = webkit_web_view_get_uri(view);
            auto keep = self->shared_from_this();
            self->options_.on_page_load(PageLoadEvent{phase, uri != nullptr ? uri : ""});
        }
    }

    static void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data)
    {
        auto* self = static_cast<WebViewGtk*>(data);
        if (!self->options_.on_process_gone)
            return;
        // Reasons other than a crash or the memory limit, such as a termination requested through
        // the API, are reported as a plain end.
        ProcessGone gone = ProcessGone::ended;
        if (reason == WEBKIT_WEB_PROCESS_CRASHED)
            gone = ProcessGone::crashed;
        else if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT)
            gone = ProcessGone::out_of_memory;
        auto keep = self->shared_from_this();
        self->options_.on_process_gone(gone);
    }

    // A certificate that fails the system's checks is accepted only when it chains
    // to the extra trusted CA and names the host; then the load is retried.
    static gboolean on_tls_error(WebKitWebView* view, char* failing_uri, GTlsCertificate* certificate,
                                 GTlsCertificateFlags, gpointer data)
    {
        // Returning FALSE leaves the failure to WebKit, which then reports the load as failed;
        // TRUE says that the retry below has taken over.
        auto* self = static_cast<WebViewGtk*>(data);
        if (self->entry_.extra_ca == nullptr || certificate == nullptr) {
            return FALSE;
        }
        GUri* uri = g_uri_parse(failing_uri, G_URI_FLAGS_NONE, nullptr);
        if (uri == nullptr || g_uri_get_host(uri) == nullptr) {
            if (uri != nullptr) {
                g_uri_unref(uri);
            }
            return FALSE;
        }
        // The host string belongs to the parsed URI, so it is copied before the URI is released. A
        // URI without a port yields -1 and gets 443; one with :8443 keeps 8443.
        const std::string host = g_uri_get_host(uri);
        const int port = g_uri_get_port(uri) > 0 ? g_uri_get_port(uri) : 443;
        g_uri_unref(uri);
        // The allowance reaches the network process on its own way, so the retried
        // load can still meet the error: each retry is checked like the first, and a
        // host that keeps failing after a few is given up on.
        if (self->tls_retries_[host] >= max_tls_retries) {
            return FALSE;
        }
        GSocketConnectable* identity = g_network_address_new(host.c_str(), static_cast<guint16>(port));
        GError* error = nullptr;
        // Two outcomes have to be told apart: `error` means the check could not be carried out,
        // while the flags name what is wrong with the certificate, such as an unknown issuer, an
        // expired date or another host's name. Either one refuses it.
        const GTlsCertificateFlags problems = g_tls_database_verify_chain(
            self->entry_.extra_ca, certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity, nullptr,
            G_TLS_DATABASE_VERIFY_NONE, nullptr, &error);
        g_object_unref(identity);
        if (error != nullptr) {
            g_error_free(error);
            return FALSE;
        }
        if (problems != 0) {
            return FALSE;
        }
        // The exception covers this certificate on this host only, but it is set on the context,
        // so other views sharing the context get it too. It must come before the reload, which
        // would otherwise meet the same error.
        webkit_web_context_allow_tls_certificate_for_host(self->entry_.context, certificate, host.c_str());
        ++self->tls_retries_[host];
        webkit_web_view_load_uri(view, failing_uri);
        return TRUE;
    }

    // Runs when the widget is destroyed from outside, for instance with its window, while the C++
    // object may still be held. Resetting the token cancels the callbacks of pending evaluations,
    // and erasing the map entry stops scheme requests from being routed here.
    static void on_destroy(GtkWidget*, gpointer data)
    {
        auto* self = static_cast<WebViewGtk*>(data);
        self->alive_ = false;
        self->token_.reset();
        self->entry_.views.erase(self->view_);
    }

    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                    gpointer)
    {
        return TRUE;  // suppressed: no default menu
    }

    // Moves to the neighbouring entry of zoom_steps, or back to 1.0 for direction 0. A level
    // between steps goes to the nearest one in that direction: from 1.37, up gives 1.5 and down
    // gives 1.25. The ends hold at 0.25 and 5.0. Both searches rely on the table being sorted.
    void step_zoom(int direction)
    {
        const double current = webkit_web_view_get_zoom_level(view_);
        double next = 1.0;
        if (direction > 0) {
            // The small tolerance absorbs rounding in the level read back. If 1.1 came back as
            // 1.0999999, a plain search upward would find 1.1 again and the key press would seem
            // to do nothing.
            const auto it = std::ranges::upper_bound(zoom_steps, current + 1e-6);
            next = it == zoom_steps.end() ? zoom_steps.back() : *it;
        } else if (direction < 0) {
            const auto it = std::ranges::lower_bound(zoom_steps, current - 1e-6);
            next = it == zoom_steps.begin() ? zoom_steps.front() : *(it - 1);
        }
        webkit_web_view_set_zoom_level(view_, next);
    }

    static gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer data)
    {
        if ((event->state & GDK_CONTROL_MASK) == 0) {
            return FALSE;
        }
        auto* self = static_cast<WebViewGtk*>(data);
        switch (event->keyval) {
        case GDK_KEY_plus:
        // The equals key counts as plus because on many keyboards plus is its shifted form, and
        // Ctrl is often pressed without Shift. TRUE keeps the handled key from reaching the page.
        case GDK_KEY_equal:
        case GDK_KEY_KP_Add:
            self->step_zoom(1);
            return TRUE;
        case GDK_KEY_minus:
        case GDK_KEY_KP_Subtract:
            self->step_zoom(-1);
            return TRUE;
        case GDK_KEY_0:
        case GDK_KEY_KP_0:
            self->step_zoom(0);
            return TRUE;
        default:
            return FALSE;
        }
    }

    static gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer data)
    {
        if ((event->state & GDK_CONTROL_MASK) == 0) {
            return FALSE;
        }
        auto* self = static_cast<WebViewGtk*>(data);
        double dy = 0;
        if (event->direction == GDK_SCROLL_UP) {
            dy = -1;
        } else if (event->direction == GDK_SCROLL_DOWN) {
            dy = 1;
        } else if (event->direction == GDK_SCROLL_SMOOTH) {
            // Smooth devices report a distance instead of a direction; only its sign is used, so
            // one event is one zoom step however far it scrolled. Negative is up and zooms in. A
            // purely horizontal movement changes nothing, but with Ctrl held it is still kept from
            // the page.
            dy = event->delta_y;
        }
        if (dy != 0) {
            self->step_zoom(dy < 0 ? 1 : -1);
        }
        return TRUE;
    }

    // Besides giving access to the queue, this reference keeps entry_ valid: the backend owns the
    // context entries and releases their contexts in its destructor.
    std::shared_ptr<Backend> backend_;
    ContextEntry& entry_;
    WebViewOptions options_;
    WebKitUserContentManager* content_ = nullptr;
    WebKitWebView* view_ = nullptr;
    // False from the widget's "destroy" signal on. view_ is not cleared at that point, so code
    // that uses the widget has to test this flag and not the pointer.
    bool alive_ = true;
    // The number has no meaning; only the lifetime counts, watched through the weak pointers in
    // PendingEvaluation.
    std::shared_ptr<int> token_ = std::make_shared<int>(0);
    std::map<std::string, int> tls_retries_;  // by host whose certificate the extra CA vouches for
};

namespace {

// WebKit calls this for the registered schemes of one context, with that context's entry as data.
// The widget tells which view asked; a request without a view, or from one already destroyed, is
// ended with an error.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer data)
{
    auto& entry = *static_cast<ContextEntry*>(data);
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    const auto found = view != nullptr ? entry.views.find(view) : entry.views.end();
    if (found == entry.views.end()) {
        finish_with_error(request, "no web view for this request");
        return;
    }
    found->second->handle_scheme_request(request);
}

}  // namespace

// Returns the context for this combination of settings, making it on first use. The key joins all
// five settings that shape a context, so a difference in one of them separates the views, while
// equal ones share cookies, cache and registered schemes. Views without a data folder share one
// in-memory context too if the rest is equal. On failure nothing is stored, so a later call tries
// again.
base::Result<ContextEntry*> Backend::context_for(const WebViewOptions& options, const std::string& language)
{
    const std::string key =
        base::format("{}\n{}\n{}\n{}\n{}", options.data_folder.utf8(), options.cache_folder.utf8(),
                     options.proxy_url, language, options.extra_ca_file.utf8());
    if (auto found = contexts_.find(key); found != contexts_.end()) {
        return found->second.get();
    }
    // The proxy URL is checked before anything is created, so this return has nothing to release.
    if (!options.proxy_url.empty()) {
        if (auto proxy = base::parse_web_view_proxy_url(options.proxy_url); !proxy) {
            return std::unexpected(proxy.error());
        }
    }
    auto entry = std::make_unique<ContextEntry>();
    if (!options.extra_ca_file.empty()) {
        GError* error = nullptr;
        entry->extra_ca = g_tls_file_database_new(options.extra_ca_file.utf8().c_str(), &error);
        if (entry->extra_ca == nullptr) {
            auto failure = base::fail("cannot read the trusted certificates in {}: {}",
                                      options.extra_ca_file.utf8(), error->message);
            g_error_free(error);
            return failure;
        }
    }
    WebKitWebsiteDataManager* manager = nullptr;
    if (options.data_folder.empty()) {
        // Without a data folder nothing is written to disk, and a cache folder given alongside it
        // is not used. With one, the cache defaults to its "cache" subfolder.
        manager = webkit_website_data_manager_new_ephemeral();
    } else {
        const auto cache =
            options.cache_folder.empty() ? options.data_folder / "cache" : options.cache_folder;
        manager = webkit_website_data_manager_new("base-data-directory", options.data_folder.utf8().c_str(),
                                                  "base-cache-directory", cache.utf8().c_str(), nullptr);
    }
    if (!options.proxy_url.empty()) {
        // The null list names no hosts to bypass the proxy. The settings are copied by the data
        // manager, so they are freed right after being set.
        WebKitNetworkProxySettings* proxy =
            webkit_network_proxy_settings_new(options.proxy_url.c_str(), nullptr);
        webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                               proxy);
        webkit_network_proxy_settings_free(proxy);
    }
    entry->context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    // WebKit expects a null-terminated array. The languages decide what pages are told the user
    // prefers, which is why the language is part of the key.
    const char* languages[] = {language.c_str(), nullptr};
    webkit_web_context_set_preferred_languages(entry->context, languages);
    // The entry lives on the heap, so this pointer stays valid after the move and while the map
    // grows. Views keep it as a reference, and ensure_scheme() hands it to WebKit.
    auto* raw = entry.get();
    contexts_.emplace(key, std::move(entry));
    return raw;
}

void Backend::ensure_scheme(ContextEntry& entry, const std::string& scheme)
{
    // A context accepts a scheme only once, and views sharing it ask for the same ones. The set
    // records what is registered, so repeated calls do nothing.
    if (!entry.schemes.insert(scheme).second) {
        return;
    }
    // The entry goes along as borrowed data, hence no destroy function; it has to outlive the
    // context's callbacks.
    webkit_web_context_register_uri_scheme(entry.context, scheme.c_str(), &on_scheme_request, &entry,
                                           nullptr);
    // Secure, so that https pages may fetch from it; CORS-enabled, so that
    // cross-origin requests work with the handler's CORS headers. Not local and
    // not display-isolated: either would block https pages from using it.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(entry.context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

base::Result<std::shared_ptr<WebView>>
create_gtk_web_view(const std::shared_ptr<Backend>& backend, GtkWidget* container, WebViewOptions options,
                    std::function<void(const WindowEvent&)> on_file_drag)
{
    // An empty URL is checked as about:blank, which is also what build() loads for it. Checking
    // first means a bad URL creates neither a context nor a widget.
    if (auto checked = check_navigation_url(options.url.empty() ? "about:blank" : options.url); !checked) {
        return std::unexpected(checked.error());
    }
    const std::string language = options.language.empty() ? user_language() : options.language;
    auto entry = backend->context_for(options, language);
    if (!entry) {
        return std::unexpected(entry.error());
    }
    // Schemes are registered before build() starts the load, since the first page may already use
    // one.
    for (const auto& [scheme, handler] : options.schemes()) {
        backend->ensure_scheme(**entry, scheme);
    }
    // The options are moved away here, so whatever needs them must come earlier. The view is built
    // only once the shared_ptr exists, as its callbacks take further references from it.
    auto view = std::make_shared<WebViewGtk>(backend, **entry, std::move(options));
    view->build(container, std::move(on_file_drag));
    return view;
}

}  // namespace velquora::platform::gtk
