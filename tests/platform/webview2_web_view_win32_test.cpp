// The WebView2 web view under Wine, in a plain parent window of the test's own,
// against the stand-in loader beside this program (tests/platform/webview2_standin).
// The stand-in implements our own interface declarations: these tests show that the
// backend asks the runtime for the right things in the right order and turns its
// events and requests into the WebView interface's, not that the real runtime
// behaves as the stand-in does.

#include <chrono>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/wide_text.hpp"
#include "bridge/install.hpp"
#include "platform/fake/fake_toolkit.hpp"
#include "platform/win32/web_view_webview2.hpp"
#include "platform/win32/webview2_loader.hpp"
#include "standin_control.hpp"

namespace velquora::platform::win32 {

// Declared outside the unnamed namespace below on purpose: inside it the name would mean a
// separate variable with internal linkage and would not link to the backend's definition.
extern const std::string_view webview2_ipc_channel_script;

namespace {

using test::webview2_standin::Control;

// A hang detector, not a speed check.
constexpr auto patience = std::chrono::minutes(2);
// Carries no payload. The tasks travel in Host's queue, and this message only wakes the thread
// that owns the window.
constexpr UINT drain_message = WM_APP + 1;

// The parent window and the UI queue the toolkit would provide.
class Host {
  public:
    // If the window cannot be made, parent_ stays null and the constructor still succeeds; SetUp
    // turns that into a skipped test.
    Host()
    {
        // The class stays registered after the window is destroyed, so from the second Host in the
        // process on, registration fails because the name is taken. That result is ignored, as
        // CreateWindowExW finds the class either way.
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof(window_class);
        window_class.lpfnWndProc = &Host::proc;
        window_class.hInstance = ::GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"VelquoraWebView2TestParent";
        ::RegisterClassExW(&window_class);
        // Messages sent during this call arrive before the user data is set, so proc sees no Host
        // and hands them to DefWindowProcW.
        parent_ = ::CreateWindowExW(0, window_class.lpszClassName, L"test", WS_OVERLAPPEDWINDOW, 0, 0, 640,
                                    480, nullptr, nullptr, window_class.hInstance, nullptr);
        if (parent_ != nullptr) {
            ::SetWindowLongPtrW(parent_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        }
    }
    // The pointer is cleared first, so messages sent while the window is being destroyed no longer
    // reach this object. Tasks still queued are dropped without being run.
    ~Host()
    {
        if (parent_ != nullptr) {
            ::SetWindowLongPtrW(parent_, GWLP_USERDATA, 0);
            ::DestroyWindow(parent_);
        }
    }
    // The window's user data and every function made by post() hold this object's address, and a
    // copy would destroy the same window a second time.
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    [[nodiscard]] HWND parent() const { return parent_; }

    // The returned function may be called from any thread, but it captures this Host and must not
    // be called after the Host is gone.
    PostToUi post()
    {
        return [this](std::function<void()> task) {
            {
                // Queue first, wake second. In the other order the UI thread could handle the
                // message while the queue is still empty, and the task would lie there until some
                // later post.
                const std::lock_guard lock(mutex_);
                tasks_.push_back(std::move(task));
            }
            ::PostMessageW(parent_, drain_message, 0, 0);
        };
    }

    // Runs the message loop (and `also`) until `done` holds; false on a hang.
    bool pump_until(const std::function<bool()>& done, const std::function<void()>& also = {})
    {
        // The deadline is looked at only between rounds, so a task that blocks inside a message is
        // not interrupted by it. A condition that already holds returns true without pumping
        // anything.
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            MSG message;
            // The null window handle takes messages for every window of this thread, including
            // child windows the backend makes, not just those for parent_.
            while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
                ::TranslateMessage(&message);
                ::DispatchMessageW(&message);
            }
            // Runs once per round, after the messages, so it must not block. The wait that follows
            // ends on new input or after 10 ms, which lets the loop notice a condition that
            // changed without any message being sent.
            if (also) {
                also();
            }
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        return true;
    }

  private:
    static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
    {
        // Null while the window is being created and once ~Host has begun; a drain message is then
        // ignored.
        auto* self = reinterpret_cast<Host*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == drain_message && self != nullptr) {
            // One message empties the whole queue. After three posts in a row, the first message
            // runs all three tasks and the other two find nothing and return.
            for (;;) {
                std::function<void()> task;
                {
                    // The lock covers only taking the task out. A task may post another one, and
                    // doing so with this non-recursive mutex still held would deadlock.
                    const std::lock_guard lock(self->mutex_);
                    if (self->tasks_.empty()) {
                        break;
                    }
                    task = std::move(self->tasks_.front());
                    self->tasks_.pop_front();
                }
                // Runs on the thread that pumps, whichever thread posted it. A task posted from
                // here is picked up by the next turn of this same loop.
                task();
            }
            return 0;
        }
        return ::DefWindowProcW(window, message, wparam, lparam);
    }

    // Written only in the constructor, which is why post() may read it from other threads without
    // the lock.
    HWND parent_ = nullptr;
    // Guards tasks_ and nothing else.
    std::mutex mutex_;
    // Taken from the front and filled at the back, so tasks run in the order they were posted; the
    // tests on call order rely on this.
    std::deque<std::function<void()>> tasks_;
};

// Each call loads the library again, which for a loaded module only raises its reference count.
// Nothing here frees it, so the returned reference stays valid for the rest of the process.
Control& control()
{
    // A full path, so the loader's search order cannot pick up another library of the same name.
    const std::wstring path =
        base::to_wide((webview2::program_folder() / "").utf8()) + webview2::loader_file_name;
    HMODULE module = ::LoadLibraryW(path.c_str());
    EXPECT_NE(module, nullptr) << "the stand-in loader is missing beside the test program";
    // The step through void* keeps compilers from warning about a cast between unrelated function
    // types.
    auto entry = reinterpret_cast<test::webview2_standin::ControlEntry>(
        reinterpret_cast<void*>(::GetProcAddress(module, test::webview2_standin::control_export)));
    return *entry();
}

// Keeps the recorded order, so comparing the result with a list checks the sequence and the
// absence of extra calls as well as the calls themselves.
std::vector<std::string> calls_starting(const std::vector<std::string>& calls, std::string_view prefix)
{
    std::vector<std::string> found;
    for (const auto& call : calls) {
        if (call.starts_with(prefix)) {
            found.push_back(call);
        }
    }
    return found;
}

// Matches a whole entry, arguments included, and gives the first match. Absence is -1, which is
// smaller than any index, so a comparison of two positions proves nothing unless the earlier one
// is known to be present.
std::ptrdiff_t index_of(const std::vector<std::string>& calls, std::string_view call)
{
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i] == call) {
            return static_cast<std::ptrdiff_t>(i);
        }
    }
    return -1;
}

class WebView2Test : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        host_.emplace();
        // Skipping here leaves out the test body but not TearDown, which therefore has to cope
        // with an empty view_.
        if (host_->parent() == nullptr) {
            GTEST_SKIP()
                << "Wine cannot make windows here: it needs an X display or its null graphics driver";
        }
        // The library stays loaded between tests, so calls recorded and refusals set by an earlier
        // test have to be cleared.
        standin().reset();
    }
    void TearDown() override
    {
        // The order matters: the view is closed while its parent window, the queue and COM still
        // exist, then the window goes, and COM is left last. A test may have closed the view
        // already, so close() has to accept a second call.
        if (view_) {
            view_->close();
            view_.reset();
        }
        host_.reset();
        ::CoUninitialize();
    }

    Control& standin() { return control(); }

    // Creates a web view through the public entry point, which finds the stand-in
    // beside this program.
    base::Result<std::shared_ptr<HostedWebView>> create(WebViewOptions options)
    {
        // Two layers: the optional says whether an answer has come at all, the Result inside it
        // whether creation succeeded.
        std::optional<base::Result<std::shared_ptr<HostedWebView>>> result;
        create_hosted_web_view(
            host_->parent(), RECT{0, 0, 400, 300}, std::move(options), host_->post(),
            [&](base::Result<std::shared_ptr<HostedWebView>> made) { result = std::move(made); });
        // Checked before anything is pumped, so an answer given from inside create_hosted_web_view
        // is caught here.
        EXPECT_FALSE(result.has_value()) << "the result must come later, not inside the call";
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be
        // used in a function that returns one.
        EXPECT_TRUE(host_->pump_until([&] { return result.has_value(); }));
        // The fixture keeps its own share of the view, so tests may discard the returned one and
        // work through view_. After a failed creation view_ is left as it was.
        if (result && *result) {
            view_ = **result;
        }
        return result ? std::move(*result) : base::fail("no answer");
    }

    // Optional so that SetUp can build it after COM is initialised and TearDown can destroy it
    // before COM is left.
    std::optional<Host> host_;
    std::shared_ptr<HostedWebView> view_;
};

TEST_F(WebView2Test, CreationPassesTheOptionsAndAppliesSettingsScriptsAndFirstNavigationInOrder)
{
    WebViewOptions options;
    options.label = "main";
    options.url = "https://app.test/start";
    // The empty script in the middle must vanish without disturbing its neighbours: three are
    // given here, and with the channel script in front three are expected at the end.
    options.init_scripts = {{"window.first = 1;"}, {""}, {"window.second = 2;"}};
    options.browser_arguments = "--disable-features=msWebOOUI --autoplay-policy=no-user-gesture-required";
    options.language = "de-DE";
    options.data_folder = "C:\\velquora-data";
    options.devtools = true;
    options.zoom_hotkeys = false;
    options.back_forward_gestures = true;
    options.user_agent = "Velquora/1";
    // Alpha 128 is deliberately partial. The expected call carries 255 10 20 30: alpha comes first
    // and is raised to full.
    options.background = Rgba{10, 20, 30, 128};
    // The handler does nothing because only the filter that registration leads to is examined.
    ASSERT_TRUE(options.register_scheme("ipc", [](SchemeRequest, SchemeResponder) {}).has_value());

    auto made = create(std::move(options));
    ASSERT_TRUE(made.has_value()) << made.error().text();

    const auto environment = standin().environment();
    ASSERT_TRUE(environment.has_value());
    EXPECT_EQ(environment->browser_folder, L"");
    EXPECT_EQ(environment->user_data_folder, L"C:\\velquora-data");
    EXPECT_EQ(environment->browser_arguments,
              L"--disable-features=msWebOOUI --autoplay-policy=no-user-gesture-required");
    EXPECT_EQ(environment->language, L"de-DE");
    EXPECT_EQ(environment->target_version, L"144.0.3719.77");
    EXPECT_EQ(environment->later_options_interface, E_NOINTERFACE);

    // The controller lives in a child window of its own class inside our parent.
    const HWND child = standin().controller_parent();
    // An ASSERT, since the checks that follow need a real window handle.
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(::GetParent(child), host_->parent());
    EXPECT_NE(::GetWindowLongW(child, GWL_STYLE) & WS_CHILD, 0);

    const auto calls = standin().calls();
    // The whole list is compared, so each setting must be asked for exactly once, in this order.
    // The zoom, devtools, gesture and user agent entries carry the values chosen above.
    EXPECT_EQ(calls_starting(calls, "ICoreWebView2Settings::"),
              (std::vector<std::string>{"ICoreWebView2Settings::put_IsStatusBarEnabled 0",
                                        "ICoreWebView2Settings::put_AreDefaultContextMenusEnabled 1",
                                        "ICoreWebView2Settings::put_IsZoomControlEnabled 0",
                                        "ICoreWebView2Settings::put_AreDevToolsEnabled 1",
                                        "ICoreWebView2Settings::put_IsScriptEnabled 1",
                                        "ICoreWebView2Settings::put_UserAgent Velquora/1",
                                        "ICoreWebView2Settings::put_IsPinchZoomEnabled 0",
                                        "ICoreWebView2Settings::put_IsSwipeNavigationEnabled 1",
                                        "ICoreWebView2Settings::put_IsNonClientRegionSupportEnabled 1"}));
    // Opaque: the runtime takes no partial transparency.
    EXPECT_GE(index_of(calls, "ICoreWebView2Controller2::put_DefaultBackgroundColor 255 10 20 30"), 0);
    EXPECT_GE(index_of(calls, "ICoreWebView2_22::AddWebResourceRequestedFilterWithRequestSourceKinds "
                              "http://ipc.localhost/* 0 4294967295"),
              0);

    // The message channel first, then the given scripts in order, empty ones left out.
    const auto scripts = standin().scripts();
    ASSERT_EQ(scripts.size(), 3U);
    EXPECT_EQ(scripts[0], std::string(webview2_ipc_channel_script));
    EXPECT_EQ(scripts[1], "window.first = 1;");
    EXPECT_EQ(scripts[2], "window.second = 2;");

    // The first navigation comes once the runtime has taken every script.
    const auto navigate = index_of(calls, "ICoreWebView2::Navigate https://app.test/start");
    // Has to stop the test on failure: -1 converted to an unsigned index would be huge, and the
    // loop below would then pass without checking anything.
    ASSERT_GE(navigate, 0);
    for (std::size_t i = static_cast<std::size_t>(navigate); i < calls.size(); ++i) {
        EXPECT_NE(calls[i], "ICoreWebView2::AddScriptToExecuteOnDocumentCreated");
    }
    EXPECT_GE(index_of(calls, "ICoreWebView2Controller::put_IsVisible 1"), 0);
    EXPECT_EQ(view_->scheme_form(), SchemeForm::http_localhost);
    EXPECT_EQ(view_->url(), "https://app.test/start");
}

TEST_F(WebView2Test, TransparentViewsAndTheHttpsFormAreAskedForAsSuch)
{
    WebViewOptions options;
    options.transparent = true;
    // A fully opaque colour is given together with transparency to show which one wins: the
    // expected call is 0 0 0 0, with nothing left of 1, 2, 3.
    options.background = Rgba{1, 2, 3, 255};
    options.use_https_scheme = true;
    ASSERT_TRUE(options.register_scheme("shell", [](SchemeRequest, SchemeResponder) {}).has_value());
    ASSERT_TRUE(create(std::move(options)).has_value());
    const auto calls = standin().calls();
    EXPECT_GE(index_of(calls, "ICoreWebView2Controller2::put_DefaultBackgroundColor 0 0 0 0"), 0);
    EXPECT_GE(index_of(calls, "ICoreWebView2_22::AddWebResourceRequestedFilterWithRequestSourceKinds "
                              "https://shell.localhost/* 0 4294967295"),
              0);
    // No url was set in the options, and the view then starts at about:blank.
    EXPECT_GE(index_of(calls, "ICoreWebView2::Navigate about:blank"), 0);
    EXPECT_EQ(view_->scheme_form(), SchemeForm::https_localhost);
}

TEST_F(WebView2Test, MessagesAreAttributedToTheDocumentThatPostedThem)
{
    std::vector<WebMessage> messages;
    WebViewOptions options;
    options.on_message = [&](const WebMessage& message) { messages.push_back(message); };
    ASSERT_TRUE(create(std::move(options)).has_value());

    standin().post_message(L"https://app.test/page?q=1", L"from the top");
    standin().post_message(L"https://app.test/page", nullptr);  // not a string: dropped
    const int frame = standin().create_frame();
    standin().frame_post_message(frame, L"https://other.test:8443/inner.html", L"from a frame");
    standin().frame_post_message(frame, L"about:srcdoc", L"opaque");

    // Four posts give three messages, because the one without a string is dropped.
    ASSERT_EQ(messages.size(), 3U);
    EXPECT_EQ(messages[0].text, "from the top");
    EXPECT_EQ(messages[0].frame_url, "https://app.test/page?q=1");
    EXPECT_EQ(messages[0].frame_origin, "https://app.test");
    EXPECT_TRUE(messages[0].top_frame);
    EXPECT_EQ(messages[1].text, "from a frame");
    EXPECT_EQ(messages[1].frame_url, "https://other.test:8443/inner.html");
    EXPECT_EQ(messages[1].frame_origin, "https://other.test:8443");
    EXPECT_FALSE(messages[1].top_frame);
    // An about:srcdoc address has no host to build an origin from, so it is reported as the opaque
    // origin, written "null".
    EXPECT_EQ(messages[2].frame_origin, "null");
}

TEST_F(WebView2Test, LoadPhasesAreReportedInOrderWithTheCurrentUrl)
{
    std::vector<std::pair<PageLoadPhase, std::string>> loads;
    WebViewOptions options;
    options.on_page_load = [&](const PageLoadEvent& event) { loads.emplace_back(event.phase, event.url); };
    ASSERT_TRUE(create(std::move(options)).has_value());

    // Set before the events, because both reports are expected to carry the view's address at the
    // time they are raised.
    standin().set_source(L"https://app.test/next");
    standin().content_loading();
    standin().navigation_completed();
    EXPECT_EQ(loads, (std::vector<std::pair<PageLoadPhase, std::string>>{
                         {PageLoadPhase::started, "https://app.test/next"},
                         {PageLoadPhase::finished, "https://app.test/next"}}));
}

TEST_F(WebView2Test, TheLossOfThePagesProcessIsReportedAndOtherProcessesAreNot)
{
    std::vector<ProcessGone> gone;
    WebViewOptions options;
    options.on_process_gone = [&](ProcessGone reason) { gone.push_back(reason); };
    ASSERT_TRUE(create(std::move(options)).has_value());

    // Browser, render, unresponsive render, a frame's render, GPU and unknown processes.
    for (const int kind : {0, 1, 2, 3, 6, 9})
        standin().process_failed(kind);
    // Six failures give three reports, in order: kind 0 is ended, 1 is crashed, 2 is unresponsive.
    // Kinds 3, 6 and 9 add nothing, so the loss of a frame's process does not count as the loss of
    // the page.
    EXPECT_EQ(gone, (std::vector<ProcessGone>{ProcessGone::ended, ProcessGone::crashed,
                                              ProcessGone::unresponsive}));
}

TEST_F(WebView2Test, SchemeRequestsReachTheirHandlerInNativeFormAndAreAnsweredLaterFromAnyThread)
{
    std::vector<SchemeRequest> seen;
    std::vector<std::string> bodies;
    // Keeps the responder alive after the handler has returned, which is what makes a later answer
    // possible.
    std::optional<SchemeResponder> held;
    WebViewOptions options;
    ASSERT_TRUE(options
                    .register_scheme("app",
                                     [&](SchemeRequest request, SchemeResponder responder) {
                                         // The body has to be read here, inside the handler and
                                         // before the request is moved into the list; the check
                                         // after the call shows that it cannot be read later.
                                         bodies.push_back(request.read_body().value_or("(unreadable)"));
                                         seen.push_back(std::move(request));
                                         held.emplace(std::move(responder));
                                     })
                    .has_value());
    ASSERT_TRUE(create(std::move(options)).has_value());

    // The number names this request in later calls to response().
    const int number =
        standin().request(L"http://app.localhost/path/x?y=1", L"POST",
                          {{L"Content-Type", L"text/plain"}, {L"Content-Length", L"4"}}, std::string("body"));
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].url, "app://localhost/path/x?y=1");
    // Sent as Content-Type and looked up in lower case, so header names are matched without regard
    // to case.
    EXPECT_EQ(seen[0].headers.get("content-type"), "text/plain");
    EXPECT_EQ(bodies[0], "body");
    // Past the handler, the body is no longer handed out.
    EXPECT_FALSE(seen[0].read_body().has_value());
    // The handler has returned without answering, and the request must stay open instead of being
    // completed empty.
    EXPECT_FALSE(standin().response(number).completed);

    std::thread answer([&] {
        // Responding uses up the responder, hence the move.
        std::move(*held).respond(SchemeResponse{.status = 404,
                                                .headers = {{"Content-Type", "text/plain"},
                                                            {"X-Injected", "a\r\nSet-Cookie: b"},
                                                            {"X-Kept", "v"}},
                                                .body = "nothing here"});
    });
    // Joined before anything is pumped, so respond() must not wait for the UI thread, or the test
    // would hang here. The answer reaches the runtime in the pump that follows.
    answer.join();
    ASSERT_TRUE(host_->pump_until([&] { return standin().response(number).completed; }));
    const auto response = standin().response(number);
    EXPECT_TRUE(response.answered);
    EXPECT_EQ(response.status, 404);
    // The handler gave only the number 404; the reason text is derived from it.
    EXPECT_EQ(response.reason, L"Not Found");
    // A header that would add lines of its own is left out.
    EXPECT_EQ(response.headers, L"Content-Type: text/plain\r\nX-Kept: v");
    EXPECT_EQ(response.body, "nothing here");

    // Other addresses the filter might let through are not served.
    for (const wchar_t* uri : {L"http://other.localhost/x", L"http://app.localhost:8080/x",
                               L"http://user@app.localhost/x", L"http://app.localhost.evil.test/x"}) {
        const int other = standin().request(uri, L"GET", {}, std::nullopt);
        EXPECT_FALSE(standin().response(other).answered) << base::to_utf8(uri);
    }
    // Still only the first request, so none of the four addresses reached the handler.
    EXPECT_EQ(seen.size(), 1U);
}

TEST_F(WebView2Test, ARequestWhoseDeclaredBodyWasLostNeverReachesTheHandler)
{
    int handled = 0;
    WebViewOptions options;
    ASSERT_TRUE(
        options.register_scheme("ipc", [&](SchemeRequest, SchemeResponder) { ++handled; }).has_value());
    ASSERT_TRUE(create(std::move(options)).has_value());

    // Two ways for a body to be lost: absent altogether, or cut short, with 4 characters present
    // where the header declares 15.
    for (const auto& body : {std::optional<std::string>(), std::optional<std::string>("{\"na")}) {
        const int number =
            standin().request(L"http://ipc.localhost/greet", L"POST",
                              {{L"Content-Type", L"application/json"}, {L"Content-Length", L"15"}}, body);
        // Pumping first covers both an answer given at once and one that comes through the queue.
        ASSERT_TRUE(host_->pump_until([&] { return standin().response(number).completed; }));
        const auto response = standin().response(number);
        EXPECT_EQ(response.status, 500);
        // No CORS header: the page's fetch fails and its transport falls back to
        // the message channel.
        EXPECT_EQ(response.headers.find(L"Access-Control"), std::wstring::npos);
    }
    EXPECT_EQ(handled, 0);
}

TEST_F(WebView2Test, CallsFromOtherThreadsAreCarriedOutOnTheUiThread)
{
    ASSERT_TRUE(create(WebViewOptions{}).has_value());
    std::optional<base::Result<std::string>> result;
    // Set before the worker starts, so the result is in place whenever the script is run.
    standin().set_script_result(S_OK, L"{\"answer\":42}");
    std::thread worker([&] {
        view_->evaluate_script("document.title = 'x'");
        view_->evaluate_script("({answer: 42})",
                               [&](base::Result<std::string> value) { result = std::move(value); });
        // Success here can only mean that the request was accepted: the UI thread does not pump
        // until this worker has ended, so the runtime has not been asked yet.
        EXPECT_TRUE(view_->navigate("https://app.test/elsewhere").has_value());
        view_->reload();
        view_->go_back();
    });
    // The calls above must return without waiting for the UI thread, which is blocked in this
    // join.
    worker.join();
    // Waiting for the script's result is enough for the later calls too: they were queued before
    // pumping began, one drain message runs the whole queue, and the condition is looked at only
    // between rounds.
    ASSERT_TRUE(host_->pump_until([&] { return result.has_value(); }));
    ASSERT_TRUE(result->has_value()) << result->error().text();
    EXPECT_EQ(**result, "{\"answer\":42}");
    const auto calls = standin().calls();
    const auto script = index_of(calls, "ICoreWebView2::ExecuteScript document.title = 'x'");
    const auto navigate = index_of(calls, "ICoreWebView2::Navigate https://app.test/elsewhere");
    const auto reload = index_of(calls, "ICoreWebView2::Reload");
    const auto back = index_of(calls, "ICoreWebView2::GoBack");
    // With the first position known to be 0 or more, each strict comparison below also proves that
    // the later call is present, since an absent one would be -1.
    EXPECT_GE(script, 0);
    EXPECT_LT(script, navigate);
    EXPECT_LT(navigate, reload);
    EXPECT_LT(reload, back);

    // From here on the calls are made on the UI thread itself, so their results and effects are
    // checked without pumping. This error is the backend's own text, not a runtime error code.
    EXPECT_EQ(view_->navigate("data:text/html,hi").error().text(), "data URLs are not supported");
    ASSERT_TRUE(view_->set_zoom(1.25).has_value());
    EXPECT_DOUBLE_EQ(view_->zoom(), 1.25);
    EXPECT_FALSE(view_->set_zoom(0).has_value());
    view_->focus();
    view_->open_devtools();  // devtools off: not opened
    EXPECT_EQ(index_of(standin().calls(), "ICoreWebView2::OpenDevToolsWindow"), -1);
    EXPECT_GE(index_of(standin().calls(), "ICoreWebView2Controller::MoveFocus 0"), 0);

    view_->close();
    // After close() a script is silently dropped, while navigate() below reports an error, as it
    // has a result to return.
    view_->evaluate_script("after close");
    EXPECT_GE(index_of(standin().calls(), "ICoreWebView2Controller::Close"), 0);
    EXPECT_EQ(index_of(standin().calls(), "ICoreWebView2::ExecuteScript after close"), -1);
    EXPECT_FALSE(view_->navigate("https://app.test/").has_value());
}

TEST_F(WebView2Test, TheBackendSurvivesTheRuntimeRefusingACall)
{
    // A refused setting leaves the runtime's default; the view is still made.
    standin().fail("ICoreWebView2Settings::put_IsStatusBarEnabled", E_FAIL);
    ASSERT_TRUE(create(WebViewOptions{}).has_value());

    // Set once the view exists, so that only the set_zoom() below meets it.
    standin().fail("ICoreWebView2Controller::put_ZoomFactor", E_INVALIDARG);
    const auto zoom = view_->set_zoom(2.0);
    ASSERT_FALSE(zoom.has_value());
    EXPECT_TRUE(zoom.error().text().starts_with("WebView2 error: ")) << zoom.error().text();
    // The stored zoom changes only when the runtime accepts the new one, so it still reads 1.0 and
    // not the refused 2.0.
    EXPECT_DOUBLE_EQ(view_->zoom(), 1.0);

    standin().fail("ICoreWebView2::Navigate", E_ACCESSDENIED);
    // On the UI thread the runtime is asked directly, so its refusal comes back as this call's
    // result.
    EXPECT_FALSE(view_->navigate("https://app.test/").has_value());

    // Collects the outcome of two kinds of failure: a script that starts and completes with an
    // error, and a call that is refused outright. In both the callback must still run, or the
    // caller would wait for ever.
    std::vector<base::Result<std::string>> results;
    standin().set_script_result(E_FAIL, L"");
    view_->evaluate_script("1",
                           [&](base::Result<std::string> value) { results.push_back(std::move(value)); });
    // Set only after the first script was handed over, so that the first can get as far as its
    // completion.
    standin().fail("ICoreWebView2::ExecuteScript", E_OUTOFMEMORY);
    view_->evaluate_script("2",
                           [&](base::Result<std::string> value) { results.push_back(std::move(value)); });
    ASSERT_TRUE(host_->pump_until([&] { return results.size() == 2; }));
    EXPECT_FALSE(results[0].has_value());
    EXPECT_FALSE(results[1].has_value());
}

TEST_F(WebView2Test, RuntimeFailuresDuringCreationFailItWithTheRuntimesError)
{
    struct Case {
        const char* what;
        const char* method;  // refused call, or null
        HRESULT refusal;
        bool environment;  // the environment's creation completes with the refusal
    };
    // The cases use default options, with no scripts or schemes of their own. The first two still
    // fail, so the backend registers its channel script and its request handler for every view.
    const Case cases[] = {
        {"script registration", "ICoreWebView2::AddScriptToExecuteOnDocumentCreated", E_FAIL, false},
        {"request routing", "ICoreWebView2::add_WebResourceRequested", E_NOTIMPL, false},
        {"environment", nullptr, E_ACCESSDENIED, true},
        {"environment call", "CreateCoreWebView2EnvironmentWithOptions",
         HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), false},
    };
    for (const auto& entry : cases) {
        // Clears the previous case's refusal and recorded calls; otherwise a later case could fail
        // for an earlier one's reason.
        standin().reset();
        if (entry.environment) {
            standin().refuse_environment(entry.refusal);
        } else {
            // The method is null only in the case that takes the other branch.
            standin().fail(entry.method, entry.refusal);
        }
        auto made = create(WebViewOptions{});
        ASSERT_FALSE(made.has_value()) << entry.what;
        EXPECT_EQ(made.error().text(), "WebView2 error: " + webview2::hresult_text(entry.refusal))
            << entry.what;
        // A creation that fails must not have started loading a page.
        EXPECT_EQ(index_of(standin().calls(), "ICoreWebView2::Navigate about:blank"), -1) << entry.what;
    }
}

TEST_F(WebView2Test, AMissingRuntimeShowsTheDialogThenFailsTheCreation)
{
    const auto empty = std::filesystem::temp_directory_path() / "velquora-no-webview2-loader";
    // Succeeds without complaint when an earlier run has left the folder behind.
    std::filesystem::create_directories(empty);
    struct Case {
        const char* what;
        std::filesystem::path folder;
    };
    const Case cases[] = {{"no loader", empty}, {"no runtime", webview2::program_folder()}};
    for (const auto& entry : cases) {
        standin().reset();
        standin().refuse_environment(webview2::runtime_missing);
        // The lookup's callback counts instead of showing a dialog, so the test needs nobody to
        // dismiss one.
        int dialogs = 0;
        std::optional<base::Result<std::shared_ptr<HostedWebView>>> result;
        create_hosted_web_view_from(
            RuntimeLookup{entry.folder, [&] { ++dialogs; }}, host_->parent(), RECT{0, 0, 10, 10},
            WebViewOptions{}, host_->post(),
            [&](base::Result<std::shared_ptr<HostedWebView>> made) { result = std::move(made); });
        ASSERT_TRUE(host_->pump_until([&] { return result.has_value(); })) << entry.what;
        EXPECT_EQ(dialogs, 1) << entry.what;
        ASSERT_FALSE(result->has_value()) << entry.what;
        EXPECT_EQ(result->error().text(),
                  "WebView2 error: " + webview2::hresult_text(webview2::runtime_missing))
            << entry.what;
    }
}

// The page bridge of the program, installed on the recording toolkit's application,
// answering through the real web view: a `greet` invocation arrives as the runtime's
// request and leaves as its response.
TEST_F(WebView2Test, TheBridgeAnswersAnInvocationThroughTheRuntimesRequestAndResponse)
{
    auto record = settings::Record::materialise();
    ASSERT_TRUE(record.has_value()) << record.error().text();
    auto access = settings::AccessTable::compiled();
    ASSERT_TRUE(access.has_value()) << access.error().text();
    // Given to the bridge and repeated in the request's Shell-Invoke-Key header below; change both
    // together.
    const std::string key = "0123456789abcdefghij";

    shell::AppBuilder builder;
    bridge::InstallOptions install;
    install.record = *record;
    install.access = std::make_shared<const settings::AccessTable>(std::move(*access));
    install.invoke_key = key;
    // Returning false leaves a command unhandled by this function; true means it has taken over
    // the resolver.
    install.app_commands = [](bridge::CommandContext&, bridge::InvokeRequest& request,
                              bridge::Resolver& resolver) {
        if (request.command != "greet") {
            return false;
        }
        // Relies on the bridge having parsed the body as JSON; std::get throws if the variant
        // holds another kind of body. A missing name would give "Hello, ?!".
        const auto& body = std::get<nlohmann::json>(request.body);
        std::move(resolver).resolve(
            bridge::InvokeResponse::json(fmt::format("Hello, {}!", body.value("name", std::string("?")))));
        return true;
    };
    ASSERT_TRUE(bridge::install(builder, std::move(install)).has_value());

    // Filled in further down, before build() is called. The setup function captures the variable
    // by reference, so it sees the final value when it runs.
    fake::FakeToolkit* toolkit = nullptr;
    // Stays empty if setup never gets as far as the request, which the first check after the run
    // reports.
    std::optional<test::webview2_standin::ResponseSeen> answer;
    builder.setup([&](shell::App& app) -> base::Result<void> {
        // The options the application made for its web view, given to the real one.
        WebViewOptions options = toolkit->window("main")->web_views().at(0)->options();
        // Pumps the Host's messages from inside the application's own setup, so the real web view
        // is ready before the request is made.
        auto made = create(std::move(options));
        if (!made) {
            app.exit(1);
            return std::unexpected(made.error());
        }
        const std::string body = R"({"name":"Ada"})";
        // Content-Length is taken from the text itself, 14 here; a declared length the body does
        // not match would be answered with 500 before reaching the bridge.
        const int number = standin().request(L"http://ipc.localhost/greet", L"POST",
                                             {{L"Content-Type", L"application/json"},
                                              {L"Origin", L"https://localhost:8443"},
                                              {L"Shell-Invoke-Key", base::to_wide(key)},
                                              {L"Shell-Callback", L"11"},
                                              {L"Shell-Error", L"12"},
                                              {L"Content-Length", std::to_wstring(body.size())}},
                                             body);
        // Two queues have to move: the web view's tasks run through the Host's window, the
        // application's through the recording toolkit. A hang is not checked here but shows up
        // below as a response that is not completed.
        host_->pump_until([&] { return standin().response(number).completed; },
                          [&] { toolkit->run_pending(); });
        // Copied out before the view is closed, since the checks are made only after the
        // application has ended.
        answer = standin().response(number);
        // The view's callbacks reach into the application: it goes first.
        view_->close();
        view_.reset();
        app.exit(0);
        return {};
    });
    shell::WindowPlan plan;
    // Has to be the label that setup looks up with window("main").
    plan.window.label = "main";
    plan.url = "https://localhost:8443/";
    auto owned = std::make_unique<fake::FakeToolkit>();
    // Kept because ownership passes to build(); the raw pointer is used only from setup, while the
    // application is alive.
    toolkit = owned.get();
    auto app = std::move(builder).build(std::move(owned), {plan}, shell::WebViewEnvironment{});
    ASSERT_TRUE(app.has_value()) << app.error().text();
    auto status = (*app)->run();
    ASSERT_TRUE(status.has_value()) << status.error().text();

    // The three checks separate the ways to fail: setup did not reach the request, the request was
    // never completed, or it was completed without an answer.
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->completed);
    ASSERT_TRUE(answer->answered);
    EXPECT_EQ(answer->status, 200);
    // The quotation marks belong to the body: the command's result is sent as JSON text.
    EXPECT_EQ(answer->body, "\"Hello, Ada!\"");
    for (const wchar_t* header :
         {L"Content-Type: application/json", L"Shell-Response: ok", L"Access-Control-Allow-Origin: *",
          L"Access-Control-Expose-Headers: Shell-Response"}) {
        // Looks for each header anywhere in the block, so their order and additional headers do
        // not matter.
        EXPECT_NE(answer->headers.find(header), std::wstring::npos) << base::to_utf8(header);
    }
}

}  // namespace
}  // namespace velquora::platform::win32
