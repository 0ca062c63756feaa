// The WebKitGTK web view, driven for real under a display.

#include <map>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "gtk_test_support.hpp"

namespace velquora::platform {
namespace {

using testing::make_web_view;
using testing::run_until;
using testing::text_response;
using testing::toolkit;

// What the callbacks of one view have seen so far, in order of arrival for messages and loads; the
// tests poll it while the loop runs.
struct Recorded {
    std::vector<WebMessage> messages;
    std::vector<PageLoadEvent> loads;
    std::map<std::string, base::Result<std::string>> bodies;  // path -> what the handler could read

    // Returns the first match, or nullptr. The pointer goes into `messages`, and a further message
    // may move its elements, so do not keep it across another run of the loop.
    [[nodiscard]] const WebMessage* message_starting(std::string_view prefix) const
    {
        for (const auto& m : messages) {
            if (m.text.starts_with(prefix)) {
                return &m;
            }
        }
        return nullptr;
    }
};

std::string path_of(const std::string& url)
{
    const auto start = url.find("://localhost");
    return start == std::string::npos ? url : url.substr(start + 12);
}

// Gives each test its own window and an empty record; open() adds the view. The view's callbacks
// write to `rec_` through `this`, so the view must not outlive the fixture.
class GtkWebView : public ::testing::Test {
  protected:
    void SetUp() override
    {
        WindowOptions options;
        options.label = "test";
        options.title = "web view test";
        options.inner_size = {640, 480};
        auto made = toolkit().create_window(options);
        ASSERT_TRUE(made) << made.error().text();
        window_ = *made;
    }

    void TearDown() override
    {
        view_.reset();
        window_.reset();
    }

    // A view whose `vqtest` and `vqother` schemes serve `pages` by path.
    void open(std::map<std::string, std::string> pages, std::string start = "vqtest://localhost/")
    {
        WebViewOptions options;
        options.label = "test";
        options.url = std::move(start);
        options.init_scripts.push_back({"window.__marker = 'injected';"});
        // Takes `pages` by value because the handler is used long after open() has returned.
        auto serve = [this, pages](SchemeRequest request, SchemeResponder responder) {
            // Records go by path alone: a request for the same path under the other scheme
            // replaces the earlier entry.
            const auto path = path_of(request.url);
            // A handler reads a body only when it trusts the request: never for the
            // Blob uploads, which the runtime's body reader cannot take.
            rec_.bodies.insert_or_assign(path, path.find("blob") != std::string::npos
                                                   ? base::Result<std::string>(base::fail("not read"))
                                                   : request.read_body());
            if (path == "/deferred") {
                // The responder moves into the thread, and the lambda is `mutable` because
                // answering consumes it. The thread is detached, so a test must wait for the
                // answer itself.
                std::thread([r = std::move(responder)]() mutable {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    std::move(r).respond(text_response("late from a worker", "text/plain"));
                }).detach();
                return;
            }
            if (path == "/dropped") {
                return;  // the responder goes unanswered
            }
            const auto page = pages.find(path);
            // An unknown path gets "ok" and not an error, so posts to paths such as "/json"
            // succeed without a page of their own.
            std::move(responder).respond(page != pages.end() ? text_response(page->second)
                                                             : text_response("ok", "text/plain"));
        };
        // The same handler serves both schemes, yet to the web view they are two origins, which is
        // what the frame test needs.
        ASSERT_TRUE(options.register_scheme("vqtest", serve));
        ASSERT_TRUE(options.register_scheme("vqother", serve));
        options.on_message = [this](const WebMessage& message) { rec_.messages.push_back(message); };
        options.on_page_load = [this](const PageLoadEvent& event) { rec_.loads.push_back(event); };
        auto made = make_web_view(*window_, std::move(options));
        ASSERT_TRUE(made) << made.error().text();
        view_ = *made;
    }

    std::shared_ptr<Window> window_;
    std::shared_ptr<WebView> view_;
    Recorded rec_;
};

TEST_F(GtkWebView, ServesPagesRunsInitScriptsInEveryFrameAndStampsMessagesWithTheirFrame)
{
    open({
        {"/", "<!doctype html><iframe src='vqother://localhost/frame'></iframe>"
              "<script>window.ipc.postMessage('top:' + window.__marker);</script>"},
        {"/frame", "<!doctype html><script>"
                   // A frame cannot claim to be another: the stamp is not taken from the text.
                   // The argument travels as it is: never turned into text on the way,
                   // and only strings reach the native side.
                   "let converted = false;"
                   "window.ipc.postMessage({toString() { converted = true; return 'object-text'; }});"
                   "window.ipc.postMessage(42);"
                   "window.ipc.postMessage('frame:' + window.__marker + ':' + converted);"
                   "</script>"},
    });
    // Waits for both messages and both load events, because the frame and the top document finish
    // in no fixed order.
    ASSERT_TRUE(run_until([&] {
        return rec_.message_starting("top:") && rec_.message_starting("frame:") && rec_.loads.size() >= 2;
    }));
    // Four posts are made, one by the top page and three by the frame; the object and the number
    // 42 are not strings and must not arrive, which leaves 2.
    EXPECT_EQ(rec_.messages.size(), 2U);

    const auto* top = rec_.message_starting("top:");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->text, "top:injected");
    EXPECT_TRUE(top->top_frame);
    EXPECT_EQ(top->frame_url, "vqtest://localhost/");
    EXPECT_EQ(top->frame_origin, "vqtest://localhost");

    const auto* frame = rec_.message_starting("frame:");
    ASSERT_NE(frame, nullptr);
    // The final "false" is the page's own `converted` flag: `toString` was not called on the
    // object before it was turned away.
    EXPECT_EQ(frame->text, "frame:injected:false");
    EXPECT_FALSE(frame->top_frame);
    // The stamp carries the frame's own address and origin, under the other scheme, not those of
    // the page around it.
    EXPECT_EQ(frame->frame_url, "vqother://localhost/frame");
    EXPECT_EQ(frame->frame_origin, "vqother://localhost");

    // started (document committed) comes before finished, for the top document only.
    ASSERT_EQ(rec_.loads.size(), 2U);
    EXPECT_EQ(rec_.loads[0].phase, PageLoadPhase::started);
    EXPECT_EQ(rec_.loads[1].phase, PageLoadPhase::finished);
    EXPECT_EQ(rec_.loads[0].url, "vqtest://localhost/");
    EXPECT_EQ(rec_.loads[1].url, "vqtest://localhost/");
}

TEST_F(GtkWebView, AnswersLaterFromAWorkerAndAsDroppedWhenUnanswered)
{
    open({{"/", "<!doctype html><script>"
                "const report = (name, r) => r.text().then(t => window.ipc.postMessage(name + ':' + r.status "
                "+ ':' + t));"
                "fetch('vqtest://localhost/deferred').then(r => report('deferred', r));"
                "fetch('vqtest://localhost/dropped').then(r => report('dropped', r));"
                "</script>"}});
    // Counts messages instead of expecting an order, since the worker's answer comes at least 100
    // ms late; the checks then find each one by its prefix.
    ASSERT_TRUE(run_until([&] { return rec_.messages.size() >= 2; }));
    ASSERT_NE(rec_.message_starting("deferred:"), nullptr);
    EXPECT_EQ(rec_.message_starting("deferred:")->text, "deferred:200:late from a worker");
    ASSERT_NE(rec_.message_starting("dropped:"), nullptr);
    // The handler returns without using the responder, and the page must still get an answer:
    // status 500 with the fixed text, not a fetch that hangs.
    EXPECT_EQ(rec_.message_starting("dropped:")->text, "dropped:500:" + std::string(dropped_answer_text));
}

TEST_F(GtkWebView, ReadsPlainBodiesOnDemandAndSurvivesUnreadBlobBodies)
{
    // Each body reaches the handler under its own path; the Blob cases carry a
    // Content-Type that claims JSON, as a hostile frame would send.
    open({{"/",
           "<!doctype html><script>"
           "const posts = {"
           "  '/json': () => ({body: '{\"a\":1}', headers: {'Content-Type': 'application/json'}}),"
           "  '/bytes': () => ({body: new Uint8Array([0, 1, 2, 255]).buffer}),"
           "  '/blob': () => ({body: new Blob(['xyz']), headers: {'Content-Type': 'application/json'}}),"
           "  '/form-blob': () => { const f = new FormData(); f.append('f', new Blob(['q'])); return {body: "
           "f}; },"
           "  '/empty': () => ({}),"
           "};"
           "(async () => {"
           "  for (const [path, make] of Object.entries(posts)) {"
           "    try { await (await fetch('vqtest://localhost' + path, {method: 'POST', ...make()})).text(); }"
           "    catch (e) {}"
           "  }"
           "  window.ipc.postMessage('done');"
           "})();"
           "</script>"}});
    // The page sends its posts one after another and swallows their errors, so "done" arrives even
    // if a Blob request fails, and by then each earlier post has been tried.
    ASSERT_TRUE(run_until([&] { return rec_.message_starting("done") != nullptr; }));

    ASSERT_TRUE(rec_.bodies.contains("/json"));
    EXPECT_EQ(rec_.bodies.at("/json"), std::string("{\"a\":1}"));
    // The length is needed: built from the literal alone, the string would end at the leading zero
    // byte and be empty.
    EXPECT_EQ(rec_.bodies.at("/bytes"), std::string("\x00\x01\x02\xff", 4));
    // A post without a body reads as an empty string, not as an error.
    EXPECT_EQ(rec_.bodies.at("/empty"), std::string());
    // The Blob uploads reached the handler, unread, and the process lives on.
    for (const char* unread : {"/blob", "/form-blob"}) {
        EXPECT_TRUE(rec_.bodies.contains(unread)) << unread;
    }
}

TEST_F(GtkWebView, EvaluatesScriptsZoomsAndNavigates)
{
    open({{"/", "<!doctype html><title>first</title>"}, {"/second", "<!doctype html><title>second</title>"}});
    // Two events, started and finished, so the title is in place before the scripts below ask for
    // it.
    ASSERT_TRUE(run_until([&] { return rec_.loads.size() >= 2; }));

    std::vector<base::Result<std::string>> results;
    // The checks go by index, so the results must come back in the order of the calls.
    view_->evaluate_script("document.title + ':' + window.__marker", [&](auto r) { results.push_back(r); });
    view_->evaluate_script("({a: [1, 2]})", [&](auto r) { results.push_back(r); });
    view_->evaluate_script("undefined", [&](auto r) { results.push_back(r); });
    view_->evaluate_script("throw new Error('boom')", [&](auto r) { results.push_back(r); });
    ASSERT_TRUE(run_until([&] { return results.size() == 4; }));
    // Results arrive as JSON text, so a string keeps its quotes and `undefined` becomes null.
    EXPECT_EQ(results[0], std::string("\"first:injected\""));
    EXPECT_EQ(results[1], std::string("{\"a\":[1,2]}"));
    EXPECT_EQ(results[2], std::string("null"));
    ASSERT_FALSE(results[3]);
    // An exception in the script comes back as a failed result that carries its message.
    EXPECT_NE(results[3].error().text().find("boom"), std::string::npos);

    ASSERT_TRUE(view_->set_zoom(1.5));
    EXPECT_DOUBLE_EQ(view_->zoom(), 1.5);
    // A zoom factor of 0 must be refused.
    EXPECT_FALSE(view_->set_zoom(0));

    EXPECT_EQ(view_->navigate("data:text/html,x").error().text(), "data URLs are not supported");
    // Navigation asked from another thread reaches the view through the UI thread.
    std::thread([view = view_] { (void)view->navigate("vqtest://localhost/second"); }).join();
    // The join above ends while the loop is not running, so `navigate` must return without waiting
    // for the UI thread. Four events are two for the first page and two for the second.
    ASSERT_TRUE(run_until([&] { return rec_.loads.size() >= 4; }));
    EXPECT_EQ(rec_.loads.back().phase, PageLoadPhase::finished);
    EXPECT_EQ(view_->url(), "vqtest://localhost/second");
}

TEST_F(GtkWebView, RefusesADataStartUrl)
{
    WebViewOptions options;
    options.url = "data:text/html,<p>hi</p>";
    const auto made = make_web_view(*window_, std::move(options));
    // The refusal comes through the same result as a created view, so a bad start URL is reported
    // at creation and no view exists.
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().text(), "data URLs are not supported");
}

}  // namespace
}  // namespace velquora::platform
