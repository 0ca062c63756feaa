// The web view on WebView2: a child window of its own class in the parent window,
// an environment from the runtime's loader, a controller in that child window and
// the runtime's web view, driven through the WebView interface.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

#include "base/url.hpp"
#include "base/wide_text.hpp"
#include "platform/win32/file_drop_win32.hpp"
#include "platform/win32/missing_runtime_dialog.hpp"
#include "platform/win32/web_view_webview2.hpp"
#include "platform/win32/webview2_api.hpp"
#include "platform/win32/webview2_com.hpp"
#include "platform/win32/webview2_loader.hpp"
#include "platform/win32/webview2_scheme.hpp"

namespace velquora::platform::win32 {

// Declared extern because a const object at namespace scope would otherwise have internal linkage.
// add_scripts installs it ahead of the caller's scripts.
extern const std::string_view webview2_ipc_channel_script;

namespace {

using namespace webview2;

// Used both to register the class and to create the window; the two must agree.
constexpr const wchar_t* host_class_name = L"VelquoraWebViewHost";

using CreatedDone = std::function<void(base::Result<std::shared_ptr<HostedWebView>>)>;

using ControllerCompleted =
    Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>;
using ScriptAdded =
    Handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>;
using ScriptExecuted = Handler<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>;
using ContentLoading =
    Handler<ICoreWebView2ContentLoadingEventHandler, ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*>;
using NavigationCompleted = Handler<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                                    ICoreWebView2NavigationCompletedEventArgs*>;
using ProcessFailed =
    Handler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>;
using MessageReceived = Handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                                ICoreWebView2WebMessageReceivedEventArgs*>;
using FrameMessageReceived = Handler<ICoreWebView2FrameWebMessageReceivedEventHandler, ICoreWebView2Frame*,
                                     ICoreWebView2WebMessageReceivedEventArgs*>;
using FrameCreated =
    Handler<ICoreWebView2FrameCreatedEventHandler, ICoreWebView2*, ICoreWebView2FrameCreatedEventArgs*>;
using ResourceRequested = Handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                                  ICoreWebView2WebResourceRequestedEventArgs*>;

// The hosting window has no behaviour of its own: it gives the runtime's controller a parent that
// can be moved, sized and destroyed as one.
LRESULT CALLBACK host_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    return ::DefWindowProcW(window, message, wparam, lparam);
}

// The hosting child window. Its class is registered on first use; a second
// registration of the same class fails harmlessly.
HWND create_host_window(HWND parent, const RECT& bounds)
{
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &host_window_proc;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    window_class.lpszClassName = host_class_name;
    ::RegisterClassExW(&window_class);
    // CreateWindowExW takes a width and a height, not a right and a bottom edge: left 10 and right
    // 810 make a width of 800. WS_CLIPCHILDREN keeps the host's own painting off the area its
    // child windows cover.
    return ::CreateWindowExW(0, host_class_name, L"", WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, bounds.left,
                             bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, parent,
                             nullptr, window_class.hInstance, nullptr);
}

// The window's client area in its own coordinates, so the left and top edges are 0. This is the
// form the controller wants, whose bounds are relative to the hosting window, not to the parent. A
// failed call leaves an empty rectangle.
RECT client_bounds(HWND window)
{
    RECT rect{};
    ::GetClientRect(window, &rect);
    return rect;
}

// A URL that does not parse gets the origin "null", the text browsers use for an opaque origin, so
// it cannot equal the origin of a real site.
std::string origin_of(const std::string& url)
{
    auto parsed = base::Url::parse(url);
    return parsed ? parsed->origin() : std::string("null");
}

// A request the runtime holds until we answer it through the deferral. The runtime's
// objects are single-threaded: they are released on the UI thread, or, should the
// last owner be elsewhere, deliberately leaked.
struct PendingAnswer {
    PendingAnswer(Com<ICoreWebView2WebResourceRequestedEventArgs> args, Com<ICoreWebView2Deferral> deferral)
        : args(std::move(args)), deferral(std::move(deferral))
    {
    }
    PendingAnswer(const PendingAnswer&) = delete;
    PendingAnswer& operator=(const PendingAnswer&) = delete;
    // The members are destroyed after this body, so emptying both pointers here is what keeps them
    // from being released on the wrong thread.
    ~PendingAnswer()
    {
        if (::GetCurrentThreadId() != ui_thread) {
            (void)args.detach();
            (void)deferral.detach();
        }
    }
    Com<ICoreWebView2WebResourceRequestedEventArgs> args;
    Com<ICoreWebView2Deferral> deferral;
    // Filled in when the object is made, which therefore has to happen on the UI thread;
    // resource_requested does so.
    DWORD ui_thread = ::GetCurrentThreadId();
};

}  // namespace

// One web view and everything it owns of the runtime. Creation is a chain of callbacks: start,
// on_environment, on_controller, add_scripts, script_added for each script, then finish_creation.
// Throughout the chain done_ is set, and either fail or finish_creation takes it and calls it, so
// the caller hears once. The callbacks of the chain hold strong references, since nobody else owns
// the view yet; the event handlers subscribed later hold weak ones. The runtime's objects are used
// on the UI thread only, and on_ui carries the calls made elsewhere over to it.
class WebView2View final : public HostedWebView, public std::enable_shared_from_this<WebView2View> {
  public:
    // The constructing thread becomes the UI thread. The creation itself is left to start, because
    // shared_from_this does not work before a shared_ptr owns the object.
    WebView2View(WebViewOptions options, PostToUi post)
        : options_(std::move(options)), post_(std::move(post)), ui_thread_(::GetCurrentThreadId())
    {
    }

    // On the UI thread this is an ordinary close. Elsewhere the runtime's objects are moved into a
    // task that does the same steps in the same order; the task must not capture this, which is
    // gone by the time it runs.
    ~WebView2View() override
    {
        if (closed_) {
            return;
        }
        if (on_ui_thread()) {
            close();
            return;
        }
        // Released where the runtime expects it.
        post_([controller = std::move(controller_), view = std::move(view_),
               environment = std::move(environment_), drops = std::move(drops_), host = host_]() mutable {
            drops.reset();
            if (controller) {
                controller->Close();
            }
            view.reset();
            controller.reset();
            environment.reset();
            // The parent may have been destroyed before this task ran, and its child windows with
            // it.
            if (::IsWindow(host) != FALSE) {
                ::DestroyWindow(host);
            }
        });
    }

    void start(RuntimeLookup lookup, HWND parent, const RECT& bounds, CreatedDone done)
    {
        // Stored before anything can go wrong: fail does nothing while done_ is empty, so an
        // earlier failure would never reach the caller.
        done_ = std::move(done);
        on_missing_ = std::move(lookup.on_missing);
        host_ = create_host_window(parent, bounds);
        if (host_ == nullptr) {
            // Read at once, before another call can overwrite the thread's last error. A value of
            // 0 is replaced by E_FAIL because HRESULT_FROM_WIN32(0) is S_OK, which would pass a
            // failure on as a success code.
            const DWORD error = ::GetLastError();
            fail_later(error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL);
            return;
        }
        // The callback's copy keeps the view alive until the environment arrives; the creator's
        // own pointer goes when it returns.
        auto self = shared_from_this();
        const HRESULT result =
            create_environment(lookup.loader_folder, options_,
                               [self](HRESULT outcome, Com<ICoreWebView2Environment> environment) {
                                   self->on_environment(outcome, std::move(environment));
                               });
        if (FAILED(result)) {
            fail_later(result);
        }
    }

    // HostedWebView
    void set_bounds(const RECT& bounds) override
    {
        if (closed_ || host_ == nullptr) {
            return;
        }
        ::MoveWindow(host_, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
                     TRUE);
        // Before the controller exists only the hosting window moves. Nothing is lost by that,
        // since on_controller reads the window's size at that moment.
        if (controller_) {
            controller_->put_Bounds(client_bounds(host_));
        }
    }

    void close() override
    {
        if (closed_) {
            return;
        }
        // Set before the teardown, so that a call coming back in while the runtime shuts down
        // finds the view closed: a second close returns at once and live() is false.
        closed_ = true;
        drops_.reset();
        if (controller_) {
            // The controller is closed explicitly before the references go, since the runtime's
            // browser content ends with Close and not with our last reference alone.
            controller_->Close();
        }
        view_.reset();
        controller_.reset();
        environment_.reset();
        // Destroying the parent destroys its child windows, so the handle may be dead already.
        if (host_ != nullptr && ::IsWindow(host_) != FALSE) {
            ::DestroyWindow(host_);
        }
        host_ = nullptr;
    }

    void watch_file_drops(std::function<void(const WindowEvent&)> report) override
    {
        if (!closed_ && host_ != nullptr) {
            drops_ = std::make_shared<FileDropWatch>(host_, std::move(report));
        }
    }

    // WebView
    [[nodiscard]] const std::string& label() const override { return options_.label; }

    // Both the filters of route_schemes and the matching in resource_requested use this form. They
    // have to agree, or requests would be intercepted and then not recognised.
    [[nodiscard]] SchemeForm scheme_form() const override
    {
        return options_.use_https_scheme ? SchemeForm::https_localhost : SchemeForm::http_localhost;
    }

    [[nodiscard]] std::string url() const override
    {
        // Asks the runtime directly and so belongs on the UI thread. The result is empty before
        // the creation is complete enough to be live, after close, and when the runtime refuses.
        LPWSTR source = nullptr;
        if (!live() || FAILED(view_->get_Source(&source))) {
            return {};
        }
        return take_string(source);
    }

    void evaluate_script(std::string script) override
    {
        on_ui([script = std::move(script)](WebView2View& self) {
            // The result is ignored, but a handler is passed all the same. The wide string and our
            // reference to the handler last until the end of this statement; the runtime keeps its
            // own reference for the later call.
            self.view_->ExecuteScript(base::to_wide(script).c_str(),
                                      ScriptExecuted::make([](HRESULT, LPCWSTR) { return S_OK; }).get());
        });
    }

    // Gives the script's result as JSON text, the way the runtime returns it: a script that
    // evaluates to the string hi yields "hi" with its quotation marks. The callback runs on the UI
    // thread, and is dropped without a call when the view is closed or gone by then.
    void evaluate_script(std::string script, std::function<void(base::Result<std::string>)> done) override
    {
        on_ui([script = std::move(script), done = std::move(done)](WebView2View& self) mutable {
            // Shared because two places may need the callback, the handler and the task posted on
            // refusal, of which one gets to use it.
            auto finish = std::make_shared<std::function<void(base::Result<std::string>)>>(std::move(done));
            auto handler =
                ScriptExecuted::make([weak = self.weak_from_this(), finish](HRESULT result, LPCWSTR json) {
                    // Weak, so that a long-running script does not keep a view alive that its
                    // owner has let go.
                    auto alive = weak.lock();
                    if (!alive || !alive->live()) {
                        return S_OK;
                    }
                    if (FAILED(result)) {
                        (*finish)(base::fail("{}", hresult_text(result)));
                    } else {
                        (*finish)(json != nullptr ? base::to_utf8(json) : std::string("null"));
                    }
                    return S_OK;
                });
            const HRESULT result = self.view_->ExecuteScript(base::to_wide(script).c_str(), handler.get());
            if (FAILED(result)) {
                // Refused outright: the handler will not run, so the failure is
                // reported from here, later, as the interface promises.
                self.post_([weak = self.weak_from_this(), finish, result] {
                    if (auto alive = weak.lock(); alive && alive->live()) {
                        (*finish)(base::fail("{}", hresult_text(result)));
                    }
                });
            }
        });
    }

    base::Result<void> navigate(const std::string& url) override
    {
        // The check needs no runtime object, so it runs on the calling thread and a bad URL is
        // reported to the caller from any thread.
        if (auto checked = check_navigation_url(url); !checked) {
            return checked;
        }
        // Called from another thread, success means only that the request was accepted: the
        // navigation is posted, and neither a refusal by the runtime nor a view that is gone by
        // then is reported.
        if (!on_ui_thread()) {
            on_ui([url](WebView2View& self) { self.view_->Navigate(base::to_wide(url).c_str()); });
            return {};
        }
        if (!live()) {
            return base::fail("the web view {} is gone", options_.label);
        }
        if (const HRESULT result = view_->Navigate(base::to_wide(url).c_str()); FAILED(result)) {
            return std::unexpected(runtime_error(result));
        }
        return {};
    }

    void reload() override
    {
        on_ui([](WebView2View& self) { self.view_->Reload(); });
    }

    void go_back() override
    {
        on_ui([](WebView2View& self) { self.view_->GoBack(); });
    }

    [[nodiscard]] double zoom() const override
    {
        double factor = 1.0;
        // Without a live view the factor reads as 1.0, the unzoomed size, the same as when the
        // runtime cannot tell.
        if (!live() || FAILED(controller_->get_ZoomFactor(&factor))) {
            return 1.0;
        }
        return factor;
    }

    base::Result<void> set_zoom(double factor) override
    {
        // Written as a negated comparison so that NaN is refused too: every ordering comparison
        // with NaN is false, so "factor <= 0" would let it through. Infinity passes the first test
        // and is caught by the second.
        if (!(factor > 0) || !std::isfinite(factor)) {
            return base::fail("zoom factor must be positive, not {}", factor);
        }
        if (!live()) {
            return base::fail("the web view {} is gone", options_.label);
        }
        if (const HRESULT result = controller_->put_ZoomFactor(factor); FAILED(result)) {
            return std::unexpected(runtime_error(result));
        }
        return {};
    }

    void open_devtools() override
    {
        // Does nothing, without an error, unless the option allows the tools; apply_settings gives
        // the runtime the same option.
        if (live() && options_.devtools) {
            view_->OpenDevToolsWindow();
        }
    }

    void focus() override
    {
        if (live()) {
            controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
        }
    }

    // The hosting child window's place in its parent's client area.
    [[nodiscard]] PhysicalPosition position() const override
    {
        if (closed_ || host_ == nullptr) {
            return {};
        }
        // The window's own corner, (0, 0) in its client area, is converted to the parent's client
        // coordinates: a host placed at (10, 40) gives back (10, 40).
        POINT corner{0, 0};
        ::MapWindowPoints(host_, ::GetParent(host_), &corner, 1);
        return {corner.x, corner.y};
    }
    [[nodiscard]] PhysicalSize size() const override
    {
        RECT client{};
        if (closed_ || host_ == nullptr || ::GetClientRect(host_, &client) == FALSE) {
            return {};
        }
        return {client.right - client.left, client.bottom - client.top};
    }

  private:
    [[nodiscard]] bool on_ui_thread() const { return ::GetCurrentThreadId() == ui_thread_; }
    // True from the moment on_controller has both the controller and the web view, which is before
    // the creation is finished, until close. Code that touches view_ or controller_ for a caller
    // tests this first, as both are null outside that span.
    [[nodiscard]] bool live() const { return !closed_ && view_ && controller_; }

    // Runs now on the UI thread, or later there when called from another thread;
    // dropped when the view is gone by then.
    template <typename F> void on_ui(F&& action)
    {
        // On the UI thread the action runs before on_ui returns; posting it would let later calls
        // made there overtake it.
        if (on_ui_thread()) {
            if (live()) {
                action(*this);
            }
            return;
        }
        // The view is looked up and tested again when the task runs, as it may have been closed
        // while the task waited. The lambda is mutable because an action may move out of its own
        // captures, as evaluate_script does with its callback.
        post_([weak = weak_from_this(), action = std::forward<F>(action)]() mutable {
            if (auto self = weak.lock(); self && self->live()) {
                action(*self);
            }
        });
    }

    // --- creation -----------------------------------------------------------

    void fail_later(HRESULT result)
    {
        // Posted, so that the caller's callback does not run while start is still on the stack.
        // The strong reference keeps the view until the failure is reported.
        post_([self = shared_from_this(), result] { self->fail(result); });
    }

    // The single way out of a failed creation. Once done_ is empty, because the creation succeeded
    // or already failed, later failures are ignored.
    void fail(HRESULT result)
    {
        if (!done_) {
            return;
        }
        if (result == runtime_missing && on_missing_) {
            on_missing_();
        }
        close();
        // done_ is emptied before the callback runs, so that late callbacks of the chain, or a
        // call made from inside it, see a creation that is over. The view is closed by then and
        // the caller gets only the error.
        std::exchange(done_, nullptr)(std::unexpected(runtime_error(result)));
    }

    void on_environment(HRESULT result, Com<ICoreWebView2Environment> environment)
    {
        if (!done_) {
            return;
        }
        // A success code without an object is treated as a failure as well. It needs an error code
        // of its own, since passing on S_OK would describe the failure as a success.
        if (FAILED(result) || !environment) {
            fail(FAILED(result) ? result : E_UNEXPECTED);
            return;
        }
        // The parent may have been closed while the environment was being made, taking the hosting
        // window with it.
        if (::IsWindow(host_) == FALSE) {
            fail(HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE));
            return;
        }
        environment_ = std::move(environment);
        auto handler = ControllerCompleted::make(
            [self = shared_from_this()](HRESULT outcome, ICoreWebView2Controller* controller) {
                // The pointer is only lent for the duration of the callback, so a reference of our
                // own is taken to keep it.
                self->on_controller(outcome, Com<ICoreWebView2Controller>::share(controller));
                return S_OK;
            });
        if (const HRESULT created = environment_->CreateCoreWebView2Controller(host_, handler.get());
            FAILED(created)) {
            fail(created);
        }
    }

    void on_controller(HRESULT result, Com<ICoreWebView2Controller> controller)
    {
        if (!done_) {
            if (controller) {
                controller->Close();  // the creation was given up meanwhile
            }
            return;
        }
        if (FAILED(result) || !controller) {
            fail(FAILED(result) ? result : E_UNEXPECTED);
            return;
        }
        controller_ = std::move(controller);
        if (const HRESULT got = controller_->get_CoreWebView2(view_.put()); FAILED(got) || !view_) {
            fail(FAILED(got) ? got : E_UNEXPECTED);
            return;
        }
        // The hosting window may have been resized since start, so its present size is used and
        // not the bounds given then.
        controller_->put_Bounds(client_bounds(host_));
        // Settings, event handlers, filters and scripts all come before the first navigation,
        // which finish_creation starts. Done later, the first page could load without them: its
        // events would be missed and a page on a custom scheme would not be served.
        apply_settings();
        apply_background();
        if (const HRESULT subscribed = subscribe(); FAILED(subscribed)) {
            fail(subscribed);
            return;
        }
        if (const HRESULT routed = route_schemes(); FAILED(routed)) {
            fail(routed);
            return;
        }
        add_scripts();
    }

    // Settings in a fixed order. Interfaces an older runtime lacks are skipped, and a
    // setting the runtime refuses leaves its default: none of them is worth failing
    // the web view for.
    void apply_settings()
    {
        Com<ICoreWebView2Settings> settings;
        if (FAILED(view_->get_Settings(settings.put())) || !settings) {
            return;
        }
        settings->put_IsStatusBarEnabled(FALSE);
        settings->put_AreDefaultContextMenusEnabled(options_.default_context_menus ? TRUE : FALSE);
        settings->put_IsZoomControlEnabled(options_.zoom_hotkeys ? TRUE : FALSE);
        settings->put_AreDevToolsEnabled(options_.devtools ? TRUE : FALSE);
        settings->put_IsScriptEnabled(options_.javascript_disabled ? FALSE : TRUE);
        // An empty option leaves the runtime's own user agent in place.
        if (!options_.user_agent.empty()) {
            if (auto settings2 = settings.query<ICoreWebView2Settings2>()) {
                settings2->put_UserAgent(base::to_wide(options_.user_agent).c_str());
            }
        }
        // The browser's accelerator keys stay as the runtime has them: no option
        // here turns them off.
        if (auto settings5 = settings.query<ICoreWebView2Settings5>()) {
            // Pinch zoom follows the same option as the zoom control above, so that one switch
            // governs both ways of zooming.
            settings5->put_IsPinchZoomEnabled(options_.zoom_hotkeys ? TRUE : FALSE);
        }
        if (auto settings6 = settings.query<ICoreWebView2Settings6>()) {
            settings6->put_IsSwipeNavigationEnabled(options_.back_forward_gestures ? TRUE : FALSE);
        }
        if (auto settings9 = settings.query<ICoreWebView2Settings9>()) {
            // Lets a page mark parts of itself as a title bar, with the CSS property app-region,
            // by which the window can be dragged.
            settings9->put_IsNonClientRegionSupportEnabled(TRUE);
        }
    }

    void apply_background()
    {
        // With neither option set the runtime's default background stays. When both are set,
        // transparency wins and the colour is not used.
        if (!options_.transparent && !options_.background) {
            return;
        }
        auto controller2 = controller_.query<ICoreWebView2Controller2>();
        if (!controller2) {
            return;
        }
        // The runtime takes a fully opaque or a fully transparent colour only.
        COREWEBVIEW2_COLOR colour{0, 0, 0, 0};
        // Not transparent means that a background was given, or the function would have returned
        // above; that is why it can be dereferenced here. The alpha is fixed at 255.
        if (!options_.transparent) {
            colour = COREWEBVIEW2_COLOR{255, options_.background->r, options_.background->g,
                                        options_.background->b};
        }
        controller2->put_DefaultBackgroundColor(colour);
    }

    HRESULT subscribe()
    {
        // The runtime's web view holds the handlers and this object holds the web view. Strong
        // references in the handlers would close that circle, and neither side would ever be
        // released.
        const auto weak = weak_from_this();
        // Needed by the calls but not kept: no subscription is removed singly, they end with the
        // runtime's web view.
        EventRegistrationToken token{};
        // When content starts to load, the runtime's source is already the new document's, so
        // page_load can report the right URL by asking for it.
        HRESULT result = view_->add_ContentLoading(ContentLoading::make([weak](ICoreWebView2*, auto*) {
                                                       if (auto self = weak.lock()) {
                                                           self->page_load(PageLoadPhase::started);
                                                       }
                                                       return S_OK;
                                                   }).get(),
                                                   &token);
        if (FAILED(result)) {
            return result;
        }
        // The event is raised for navigations that failed too, and its arguments are not examined,
        // so the finished phase says that loading ended, not that it succeeded.
        result = view_->add_NavigationCompleted(NavigationCompleted::make([weak](ICoreWebView2*, auto*) {
                                                    if (auto self = weak.lock()) {
                                                        self->page_load(PageLoadPhase::finished);
                                                    }
                                                    return S_OK;
                                                }).get(),
                                                &token);
        if (FAILED(result)) {
            return result;
        }
        result = view_->add_ProcessFailed(
            ProcessFailed::make([weak](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                // The kind is only a starting value; if the runtime cannot supply the real one,
                // nothing is reported.
                auto kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
                if (auto self = weak.lock();
                    self && args != nullptr && SUCCEEDED(args->get_ProcessFailedKind(&kind))) {
                    self->process_failed(kind);
                }
                return S_OK;
            }).get(),
            &token);
        if (FAILED(result)) {
            return result;
        }
        result = view_->add_WebMessageReceived(
            MessageReceived::make([weak](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                if (auto self = weak.lock(); self && args != nullptr) {
                    self->message(*args, true);
                }
                return S_OK;
            }).get(),
            &token);
        if (FAILED(result)) {
            return result;
        }
        // Messages of frames arrive on each frame, not on the web view. Without
        // frame events (an older runtime) frames cannot post.
        if (auto view4 = view_.query<ICoreWebView2_4>()) {
            view4->add_FrameCreated(
                FrameCreated::make([weak](ICoreWebView2*, ICoreWebView2FrameCreatedEventArgs* args) {
                    if (auto self = weak.lock(); self && args != nullptr) {
                        self->frame_created(*args);
                    }
                    return S_OK;
                }).get(),
                &token);
        }
        // Required, unlike the frame events above, since custom schemes depend on it. The event is
        // raised only for addresses that match a filter, and route_schemes adds those next.
        return view_->add_WebResourceRequested(
            ResourceRequested::make([weak](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                if (auto self = weak.lock(); self && args != nullptr) {
                    self->resource_requested(args);
                }
                return S_OK;
            }).get(),
            &token);
    }

    // Every custom scheme is served at its `.localhost` address, for requests of every
    // kind and from every frame.
    HRESULT route_schemes()
    {
        // The newer interface takes a filter that covers every kind of request source, workers
        // included. Without it the older filter call is used.
        auto view22 = view_.query<ICoreWebView2_22>();
        for (const auto& [name, handler] : options_.schemes()) {
            // The wildcard takes in every path below the scheme's origin.
            const std::wstring filter = base::to_wide(scheme_origin(name, scheme_form()) + "/*");
            const HRESULT result = view22 ? view22->AddWebResourceRequestedFilterWithRequestSourceKinds(
                                                filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
                                                COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL)
                                          : view_->AddWebResourceRequestedFilter(
                                                filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
            if (FAILED(result)) {
                // One scheme that cannot be routed fails the whole creation, as its pages would
                // not load.
                return result;
            }
        }
        return S_OK;
    }

    // The message channel first, then the given scripts in order. The first
    // navigation waits until the runtime has taken them all, so that the first
    // document already gets them.
    void add_scripts()
    {
        // The views point at the script constant and into options_, so the texts are not copied
        // here; options_ must not change while the list is in use.
        std::vector<std::string_view> scripts{webview2_ipc_channel_script};
        for (const auto& script : options_.init_scripts) {
            if (!script.source.empty()) {
                scripts.push_back(script.source);
            }
        }
        // Set from the complete list before the first registration, so the count cannot reach 0
        // early. With the channel, one script and one empty script it is 2: the empty one is not
        // sent, so no confirmation for it is expected.
        scripts_pending_ = scripts.size();
        for (const auto script : scripts) {
            auto handler = ScriptAdded::make([self = shared_from_this()](HRESULT result, LPCWSTR) {
                self->script_added(result);
                return S_OK;
            });
            const HRESULT result =
                view_->AddScriptToExecuteOnDocumentCreated(base::to_wide(script).c_str(), handler.get());
            if (FAILED(result)) {
                // fail closes the view and resets view_, so the loop has to end here.
                fail(result);
                return;
            }
        }
    }

    void script_added(HRESULT result)
    {
        // Confirmations of the other scripts can still arrive after one has failed. They must not
        // count down to a navigation on a closed view.
        if (!done_) {
            return;
        }
        if (FAILED(result)) {
            fail(result);
            return;
        }
        // The channel script is always in the list, so at least one confirmation comes and the
        // creation cannot stall on an empty list.
        if (--scripts_pending_ == 0) {
            finish_creation();
        }
    }

    void finish_creation()
    {
        controller_->put_IsVisible(TRUE);
        // The two branches differ in kind, so the expression makes a temporary string; binding it
        // to a const reference keeps it alive to the end of the function.
        const std::string& url = options_.url.empty() ? std::string("about:blank") : options_.url;
        if (const HRESULT result = view_->Navigate(base::to_wide(url).c_str()); FAILED(result)) {
            fail(result);
            return;
        }
        if (options_.focus) {
            controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
        }
        // The caller gets the view as soon as the navigation is accepted, not when the page has
        // loaded; page_load reports that. From here on the caller's pointer is what keeps the view
        // alive.
        std::exchange(done_, nullptr)(std::shared_ptr<HostedWebView>(shared_from_this()));
    }

    // --- events -------------------------------------------------------------

    void page_load(PageLoadPhase phase)
    {
        if (!live() || !options_.on_page_load) {
            return;
        }
        // The handler may drop the view's last owner. This reference keeps the view, and with it
        // the std::function being run, until the handler returns.
        auto keep = shared_from_this();
        options_.on_page_load(PageLoadEvent{phase, url()});
    }

    // The losses that blank the page: its render process, or the whole runtime
    // (which a reload cannot bring back, but is reported). The runtime restarts
    // its other processes (GPU, utilities, frames' own) itself.
    void process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind)
    {
        if (!live() || !options_.on_process_gone) {
            return;
        }
        // Stands for the exit of the render process, the one kind that passes all the tests below
        // without changing it.
        ProcessGone gone = ProcessGone::crashed;
        if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
            gone = ProcessGone::unresponsive;
        } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
            gone = ProcessGone::ended;
        } else if (kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
            return;
        }
        auto keep = shared_from_this();
        // Called with the view still open, so that the handler can, for instance, reload the page.
        options_.on_process_gone(gone);
    }

    void frame_created(ICoreWebView2FrameCreatedEventArgs& args)
    {
        Com<ICoreWebView2Frame> frame;
        if (FAILED(args.get_Frame(frame.put())) || !frame) {
            return;
        }
        // Messages need the second version of the frame interface; a frame without it stays usable
        // but cannot post.
        auto frame2 = frame.query<ICoreWebView2Frame2>();
        if (!frame2) {
            return;
        }
        EventRegistrationToken token{};
        // Each frame gets its own subscription, and its messages are passed on with top_frame
        // false, so that the receiver can tell them from the main document's. The weak reference
        // serves the same end as in subscribe.
        frame2->add_WebMessageReceived(
            FrameMessageReceived::make([weak = weak_from_this()](
                                           ICoreWebView2Frame*,
                                           ICoreWebView2WebMessageReceivedEventArgs* args) {
                if (auto self = weak.lock(); self && args != nullptr) {
                    self->message(*args, false);
                }
                return S_OK;
            }).get(),
            &token);
    }

    // The runtime stamps each message with the URL of the document that posted it;
    // the page's own claims play no part.
    void message(ICoreWebView2WebMessageReceivedEventArgs& args, bool top_frame)
    {
        if (!live() || !options_.on_message) {
            return;
        }
        LPWSTR text = nullptr;
        if (FAILED(args.TryGetWebMessageAsString(&text)) || text == nullptr) {
            if (text != nullptr) {
                ::CoTaskMemFree(text);
            }
            return;  // not a string: not delivered
        }
        std::string message = take_string(text);
        LPWSTR source = nullptr;
        // A source that cannot be read does not stop the message; it is delivered with an empty
        // URL.
        std::string url = SUCCEEDED(args.get_Source(&source)) ? take_string(source) : std::string();
        // Worked out before the URL is moved into the message below, after which the string could
        // no longer be relied on.
        std::string origin = origin_of(url);
        auto keep = shared_from_this();
        options_.on_message(WebMessage{std::move(message), std::move(url), std::move(origin), top_frame});
    }

    // Answers a request for a custom scheme. Each early return before the deferral is taken leaves
    // the request untouched, and the runtime then handles it as if it had not been intercepted.
    // After that point the request is ours, and the runtime waits until the deferral is completed.
    void resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args)
    {
        if (!live()) {
            return;
        }
        Com<ICoreWebView2WebResourceRequest> request;
        if (FAILED(args->get_Request(request.put())) || !request) {
            return;
        }
        LPWSTR raw_uri = nullptr;
        if (FAILED(request->get_Uri(&raw_uri))) {
            return;
        }
        const std::string uri = take_string(raw_uri);
        // Only the exact address form is served; anything else the filter let
        // through (a port, credentials, another host) goes on as the runtime would
        // take it.
        auto parsed = base::Url::parse(uri);
        if (!parsed || !parsed->username().empty() || !parsed->password().empty() || parsed->port_number()) {
            return;
        }
        const std::string name(scheme_at(parsed->scheme(), parsed->hostname(), scheme_form()));
        const auto& schemes = options_.schemes();
        const auto found = std::ranges::find(schemes, name, [](const auto& entry) { return entry.first; });
        // Two cases end here: the host does not name a scheme in the form in use, or it names one
        // that has no handler.
        if (name.empty() || found == schemes.end()) {
            return;
        }
        // Taken only once a handler is known, since a deferral that is taken must also be
        // completed. It allows the handler to answer after this event has returned.
        Com<ICoreWebView2Deferral> deferral;
        if (FAILED(args->GetDeferral(deferral.put())) || !deferral) {
            return;
        }
        auto pending = std::make_shared<PendingAnswer>(
            Com<ICoreWebView2WebResourceRequestedEventArgs>::share(args), deferral);
        auto read = read_intercepted_request(*request.get());
        // Answered at once, without calling the handler, which would otherwise act on a request
        // whose body is missing.
        if (read.body_lost) {
            answer(*pending, body_lost_response());
            return;
        }

        SchemeRequest incoming;
        incoming.method = std::move(read.method);
        // The handler sees the address under the scheme's own name, not the localhost form the
        // runtime works with.
        incoming.url = to_native_scheme_url(uri, name);
        incoming.headers = std::move(read.headers);
        // The body was read in full already; it is handed over only while the
        // handler runs, as on every backend.
        auto open = std::make_shared<bool>(true);
        // The flag is shared because a handler may keep the request beyond its own run; the reader
        // then still exists but refuses. Reading clears the flag as well, so the body can be had
        // once.
        incoming.body_reader = [open, body = std::move(read.body)]() -> base::Result<std::string> {
            if (!*open) {
                return base::fail("the request body can only be read while its handler runs");
            }
            *open = false;
            return body;
        };
        SchemeResponder responder(finisher(pending));
        // The handler may close the view or drop its last owner, while the handler itself lives in
        // options_.
        auto keep = shared_from_this();
        found->second(std::move(incoming), std::move(responder));
        *open = false;
    }

    // The backend's end of a responder: answers on the UI thread, whichever thread
    // the handler answers from.
    SchemeResponder::Finish finisher(std::shared_ptr<PendingAnswer> pending)
    {
        // Everything needed is captured by value, so a call from another thread does not touch the
        // view there. The pending answer and the response are moved onwards, which makes this good
        // for a single answer.
        return [weak = weak_from_this(), pending = std::move(pending), post = post_,
                ui_thread = ui_thread_](SchemeResponse response) mutable {
            auto deliver = [weak, pending = std::move(pending), response = std::move(response)]() mutable {
                if (auto self = weak.lock()) {
                    self->answer(*pending, std::move(response));
                } else {
                    // The view is gone, but the runtime still holds the request; completing the
                    // deferral without a response lets it go on.
                    pending->deferral->Complete();
                }
            };
            // An answer given on the UI thread, as by a handler that responds at once, takes
            // effect immediately and skips the queue.
            if (::GetCurrentThreadId() == ui_thread) {
                deliver();
            } else {
                post(std::move(deliver));
            }
        };
    }

    void answer(PendingAnswer& pending, SchemeResponse response)
    {
        // The environment is what makes response objects, and close releases it. When the view is
        // closed or the response cannot be made, none is set.
        if (live() && environment_) {
            Com<ICoreWebView2WebResourceResponse> made;
            if (SUCCEEDED(make_web_resource_response(*environment_.get(), std::move(response), made)) &&
                made) {
                pending.args->put_Response(made.get());
            }
        }
        // Reached on every path, because the runtime keeps the request waiting until the deferral
        // is completed. It follows put_Response, as a response set after completion would come too
        // late.
        pending.deferral->Complete();
    }

    WebViewOptions options_;
    PostToUi post_;
    DWORD ui_thread_;
    CreatedDone done_;  // set while the creation is under way
    // Called by fail for one error only, the missing runtime, and before the caller's callback.
    std::function<void()> on_missing_;
    HWND host_ = nullptr;
    std::shared_ptr<FileDropWatch> drops_;  // revoked before the hosting window goes
    Com<ICoreWebView2Environment> environment_;
    Com<ICoreWebView2Controller> controller_;
    Com<ICoreWebView2> view_;
    // Scripts the runtime has yet to confirm; the first navigation starts when it reaches 0.
    std::size_t scripts_pending_ = 0;
    // Set once by close and never cleared: a closed view is not opened again.
    bool closed_ = false;
};

void create_hosted_web_view_from(RuntimeLookup lookup, HWND parent, const RECT& bounds,
                                 WebViewOptions options, PostToUi post, CreatedDone done)
{
    // Checked before any window or view is made, with the same stand-by address that
    // finish_creation uses for an empty URL. The error is posted, so that the callback does not
    // run inside this call, as with the failures of start.
    if (auto checked = check_navigation_url(options.url.empty() ? "about:blank" : options.url); !checked) {
        post([done = std::move(done), error = checked.error()] { done(std::unexpected(error)); });
        return;
    }
    auto view = std::make_shared<WebView2View>(std::move(options), post);
    // The local pointer ends with this function; from then on the callbacks and tasks of the
    // creation hold the view until done receives it.
    view->start(std::move(lookup), parent, bounds, std::move(done));
}

void create_hosted_web_view(HWND parent, const RECT& bounds, WebViewOptions options, PostToUi post,
                            std::function<void(base::Result<std::shared_ptr<HostedWebView>>)> done)
{
    create_hosted_web_view_from(RuntimeLookup{program_folder(), &show_missing_runtime_dialog}, parent, bounds,
                                std::move(options), std::move(post), std::move(done));
}

}  // namespace velquora::platform::win32
