#include "platform/scheme.hpp"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/web_view.hpp"

namespace velquora::platform {
namespace {

struct Recorder {
    std::vector<SchemeResponse> answers;
};

class RecordingSink final : public ResponseSink {
  public:
    explicit RecordingSink(Recorder& recorder) : recorder_(recorder) {}
    void deliver(SchemeResponse response) override { recorder_.answers.push_back(std::move(response)); }

  private:
    Recorder& recorder_;
};

TEST(SchemeResponder, AnswersExactlyOnceAndFiveHundredWhenDropped)
{
    Recorder recorder;
    {
        SchemeResponder responder(std::make_unique<RecordingSink>(recorder));
        std::move(responder).respond(
            {.status = 201, .headers = {{"Content-Type", "text/plain"}}, .body = "ok"});
        EXPECT_FALSE(responder);
        // A second answer through the moved-from object reaches nobody.
        std::move(responder).respond({.status = 202, .headers = {}, .body = {}});
    }
    {
        SchemeResponder dropped(std::make_unique<RecordingSink>(recorder));
    }
    {
        SchemeResponder first(std::make_unique<RecordingSink>(recorder));
        SchemeResponder second(std::make_unique<RecordingSink>(recorder));
        first = std::move(second);  // the overwritten responder answers 500 at once
        EXPECT_EQ(recorder.answers.size(), 3U);
        std::move(first).respond({.status = 204, .headers = {}, .body = {}});
    }
    ASSERT_EQ(recorder.answers.size(), 4U);
    EXPECT_EQ(recorder.answers[0].status, 201);
    EXPECT_EQ(recorder.answers[0].body, "ok");
    EXPECT_EQ(recorder.answers[1].status, 500);
    EXPECT_EQ(recorder.answers[2].status, 500);
    EXPECT_EQ(recorder.answers[3].status, 204);
}

TEST(SchemeResponder, MayAnswerFromAnotherThread)
{
    Recorder recorder;
    SchemeResponder responder(std::make_unique<RecordingSink>(recorder));
    std::thread worker([r = std::move(responder)]() mutable {
        std::move(r).respond({.status = 200, .headers = {}, .body = {}});
    });
    worker.join();
    ASSERT_EQ(recorder.answers.size(), 1U);
    EXPECT_EQ(recorder.answers[0].status, 200);
}

TEST(Headers, LookupIgnoresCaseAndSetReplacesAll)
{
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
    ASSERT_TRUE(options.register_scheme("my-app+x.1", handler));
    const auto twice = options.register_scheme("ipc", handler);
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error().text(), "a handler for the scheme `ipc` is already registered");
    for (const char* bad : {"", "https", "data", "blob", "Ipc", "1abc", "a b", "a:b"}) {
        EXPECT_FALSE(options.register_scheme(bad, handler)) << bad;
    }
    EXPECT_FALSE(options.register_scheme("empty", nullptr));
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
