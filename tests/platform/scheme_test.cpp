/*
 * Exercises how custom-scheme requests are answered and how their addresses are written.
 * Responders are given a finish function that stores each response in order, so the tests can
 * count answers as well as read them. The address tests convert URLs and origins between the
 * native form and the localhost web forms, mostly in both directions. The rest covers header
 * lookup and the input that scheme registration and navigation refuse.
 */
#include "platform/scheme.hpp"

#include <thread>
#include <vector>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "platform/web_view.hpp"

namespace velquora::platform {
namespace {

// The function from finish() holds a pointer to this object, so a recorder must outlive its
// responders and stay where it is. The vector has no lock: answers from another thread may be read
// only after joining it.
struct Recorder {
    std::vector<SchemeResponse> answers;
    SchemeResponder::Finish finish()
    {
        return [this](SchemeResponse response) { answers.push_back(std::move(response)); };
    }
};

TEST(SchemeResponder, AnswersExactlyOnceAndFiveHundredWhenDropped)
{
    Recorder recorder;
    {
        SchemeResponder responder(recorder.finish());
        // Answering takes the responder as an rvalue and uses it up, which is why it tests false
        // afterwards and its destructor adds no 500.
        std::move(responder).respond(
            {.status = 201, .headers = {{"Content-Type", "text/plain"}}, .body = "ok"});
        EXPECT_FALSE(responder);
        // A second answer through the moved-from object reaches nobody.
        std::move(responder).respond({.status = 202, .headers = {}, .body = {}});
    }
    {
        // It is never answered, so the end of this scope delivers the second recorded answer.
        SchemeResponder dropped(recorder.finish());
    }
    {
        SchemeResponder first(recorder.finish());
        SchemeResponder second(recorder.finish());
        first = std::move(second);  // the overwritten responder answers 500 at once
        // Three so far: the 201, the 500 of the dropped responder and the 500 of the overwritten
        // one. `second` is empty after the move and adds nothing, which leaves the 204 as the
        // fourth.
        EXPECT_EQ(recorder.answers.size(), 3U);
        std::move(first).respond({.status = 204, .headers = {}, .body = {}});
    }
    ASSERT_EQ(recorder.answers.size(), 4U);
    EXPECT_EQ(recorder.answers[0].status, 201);
    EXPECT_EQ(recorder.answers[0].body, "ok");
    for (const auto& dropped : {recorder.answers[1], recorder.answers[2]}) {
        EXPECT_EQ(dropped.status, 500);
        EXPECT_EQ(dropped.headers.get("Content-Type"), "text/plain");
        EXPECT_EQ(dropped.body, dropped_answer_text);
    }
    EXPECT_EQ(recorder.answers[3].status, 204);

    // Released, the duty to answer leaves with the function: dropping the
    // responder answers nothing.
    {
        SchemeResponder responder(recorder.finish());
        auto finish = std::move(responder).release();
        EXPECT_FALSE(responder);
        finish({.status = 200, .headers = {}, .body = {}});
    }
    ASSERT_EQ(recorder.answers.size(), 5U);
    EXPECT_EQ(recorder.answers[4].status, 200);
}

TEST(SchemeResponder, MayAnswerFromAnotherThread)
{
    Recorder recorder;
    SchemeResponder responder(recorder.finish());
    // The lambda must be mutable because the captured responder is moved from once more to answer.
    // The moved-from original stays on this thread and must not answer when it is destroyed, or
    // the count below would be 2.
    std::thread worker([r = std::move(responder)]() mutable {
        std::move(r).respond({.status = 200, .headers = {}, .body = {}});
    });
    worker.join();
    ASSERT_EQ(recorder.answers.size(), 1U);
    EXPECT_EQ(recorder.answers[0].status, 200);
}

TEST(SchemeAddressForms, NativeAndLocalhostUrlsOfOneScheme)
{
    struct Case {
        const char* native;
        SchemeForm form;
        const char* runtime;
    };
    const Case cases[] = {
        {"offline://localhost/", SchemeForm::http_localhost, "http://offline.localhost/"},
        {"offline://localhost", SchemeForm::http_localhost, "http://offline.localhost"},
        {"ipc://localhost/plugin%3Aevent%7Clisten", SchemeForm::http_localhost,
         "http://ipc.localhost/plugin%3Aevent%7Clisten"},
        {"ipc://localhost/x?y=1#z", SchemeForm::https_localhost, "https://ipc.localhost/x?y=1#z"},
        {"ipc://localhost:1234/x", SchemeForm::http_localhost, "http://ipc.localhost:1234/x"},
        {"ipc://localhost/a.b", SchemeForm::https_localhost, "https://ipc.localhost/a.b"},
    };
    for (const auto& c : cases) {
        const std::string_view native = c.native;
        EXPECT_EQ(to_scheme_form(native, c.form), c.runtime) << c.native;
        // The scheme is the text before the first colon, such as `ipc`. The way back needs it but
        // not the form, since http and https are both recognised.
        EXPECT_EQ(to_native_scheme_url(c.runtime, native.substr(0, native.find(':'))), c.native) << c.runtime;
    }
    EXPECT_EQ(to_scheme_form("offline://localhost/", SchemeForm::native), "offline://localhost/");

    // Only the `http://N.` or `https://N.` prefix of the scheme itself is rewritten.
    for (const char* other :
         {"http://ipcx.localhost/", "http://ipc/", "http://ipclocalhost/", "ftp://ipc.localhost/",
          "ipc://localhost/", "http://x.ipc.localhost/", "https://app.example/", ""}) {
        EXPECT_EQ(to_native_scheme_url(other, "ipc"), other);
    }
    // An empty scheme name matches nothing, even where the URL would fit the pattern with an empty
    // label.
    EXPECT_EQ(to_native_scheme_url("http://.localhost/", ""), "http://.localhost/");
    // Web URLs are no custom-scheme URLs.
    for (const char* other : {"https://app.example/", "http://localhost/", "about:blank", "no scheme"}) {
        EXPECT_EQ(to_scheme_form(other, SchemeForm::http_localhost), other);
    }
}

TEST(SchemeAddressForms, TheAddressOfASchemeAndBack)
{
    struct Case {
        const char* name;
        SchemeForm form;
        const char* scheme;
        const char* host;
    };
    const Case cases[] = {
        {"ipc", SchemeForm::native, "ipc", "localhost"},
        {"ipc", SchemeForm::http_localhost, "http", "ipc.localhost"},
        {"shell", SchemeForm::https_localhost, "https", "shell.localhost"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scheme_origin(c.name, c.form), fmt::format("{}://{}", c.scheme, c.host)) << c.name;
        EXPECT_EQ(scheme_at(c.scheme, c.host, c.form), c.name) << c.name;
    }
    // An empty result means the address belongs to no custom scheme. The web scheme must agree
    // with the form, so https is refused under http_localhost, and exactly one label may stand
    // before `.localhost`.
    const Case not_addresses[] = {
        {"", SchemeForm::http_localhost, "https", "ipc.localhost"},
        {"", SchemeForm::https_localhost, "http", "ipc.localhost"},
        {"", SchemeForm::http_localhost, "http", "a.ipc.localhost"},
        {"", SchemeForm::http_localhost, "http", "localhost"},
        {"", SchemeForm::http_localhost, "http", "ipc.localhost.evil"},
        {"", SchemeForm::native, "ipc", "elsewhere"},
        {"", SchemeForm::native, "https", "localhost"},
        {"", SchemeForm::native, "http", "ipc.localhost"},
    };
    for (const auto& c : not_addresses) {
        EXPECT_EQ(scheme_at(c.scheme, c.host, c.form), "") << c.scheme << "://" << c.host;
    }
}

TEST(Headers, LookupIgnoresCaseAndSetReplacesAll)
{
    // Names differing only in case are duplicates of one header. Lookup gives the first, "1", and
    // set() folds both into a single entry, taking the size from 3 to 2.
    Headers headers{{"Content-Type", "a"}, {"X-Two", "1"}, {"x-two", "2"}};
    EXPECT_EQ(headers.get("content-type"), "a");
    EXPECT_EQ(headers.get("X-TWO"), "1");
    EXPECT_FALSE(headers.get("missing"));
    headers.set("X-Two", "3");
    EXPECT_EQ(headers.size(), 2U);
    EXPECT_EQ(headers.get("x-two"), "3");
}

TEST(WebViewOptions, SchemeRegistrationRefusals)
{
    WebViewOptions options;
    auto handler = [](SchemeRequest, SchemeResponder) {};
    ASSERT_TRUE(options.register_scheme("ipc", handler));
    // Digits, `+`, `-` and `.` are accepted after the first letter.
    ASSERT_TRUE(options.register_scheme("my-app+x.1", handler));
    const auto twice = options.register_scheme("ipc", handler);
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error().text(), "a handler for the scheme `ipc` is already registered");
    // Refused are an empty name, schemes the web already uses, a capital letter, a leading digit,
    // a space and a colon. `Ipc` differs from a registered name only in case.
    for (const char* bad : {"", "https", "data", "blob", "Ipc", "1abc", "a b", "a:b"}) {
        EXPECT_FALSE(options.register_scheme(bad, handler)) << bad;
    }
    EXPECT_FALSE(options.register_scheme("empty", nullptr));
    // Refused registrations leave nothing behind: only `ipc` and `my-app+x.1` are counted.
    EXPECT_EQ(options.schemes().size(), 2U);
}

TEST(CheckNavigationUrl, RefusesDataAndRelativeUrls)
{
    struct Case {
        const char* url;
        const char* error;  // nullptr: accepted
    };
    const Case cases[] = {
        {"https://example.com/", nullptr},
        {"offline://localhost/", nullptr},
        {"about:blank", nullptr},
        {"data:text/html,<p>x</p>", "data URLs are not supported"},
        {"DaTa:text/plain,x", "data URLs are not supported"},
        {"/relative/path", "`/relative/path` is not an absolute URL"},
        {"", "`` is not an absolute URL"},
        {"1http://x/", "`1http://x/` is not an absolute URL"},
    };
    for (const auto& c : cases) {
        const auto result = check_navigation_url(c.url);
        if (c.error == nullptr) {
            EXPECT_TRUE(result) << c.url;
        } else {
            ASSERT_FALSE(result) << c.url;
            EXPECT_EQ(result.error().text(), c.error);
        }
    }
}

}  // namespace
}  // namespace velquora::platform
