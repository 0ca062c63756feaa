/*
 * Checks the rules that turn command answers into script for the page, and the parsing of origins,
 * command names and numbers around them. An answer is either written into a runCallback call or
 * put in a ChannelDataQueue, with a script that fetches it; kind, size and a flag decide which.
 * Each test that makes such scripts has its own queue, so what one leaves behind does not reach
 * another. No window or event loop is involved: the functions are called directly and their
 * results compared.
 */
#include <string>

#include <gtest/gtest.h>

#include "bridge/channel_data.hpp"
#include "bridge/dispatch.hpp"
#include "bridge/message_transport.hpp"
#include "bridge/origin.hpp"

namespace velquora::bridge {
namespace {

// Makes a JSON string whose text is `size` bytes long with its quotes: 8191 gives 8189 letters and
// two quotes. `size` must be at least 2, since the unsigned subtraction would otherwise wrap round
// to a huge length.
std::string json_of_size(std::size_t size)
{
    return "\"" + std::string(size - 2, 'a') + "\"";
}

TEST(ResponseChannel, InlineUpToTheThresholdsThenFetched)
{
    ChannelDataQueue queue;
    struct Case {
        InvokeResponse response;
        bool inline_expected;
    };
    // The cases sit on both sides of each limit. JSON text goes inline below 8192 bytes and raw
    // data below 1024, so a payload of exactly the limit is already fetched.
    const Case cases[] = {
        {InvokeResponse::json_text(json_of_size(8191)), true},
        {InvokeResponse::json_text(json_of_size(8192)), false},
        {InvokeResponse::raw(std::string(1023, 'x')), true},
        {InvokeResponse::raw(std::string(1024, 'x')), false},
    };
    for (const auto& c : cases) {
        const auto script = response_channel_script(c.response, 77, queue);
        EXPECT_EQ(script.starts_with("window.__SHELL_INTERNALS__.runCallback(77, "), c.inline_expected)
            << c.response.data().size();
        if (!c.inline_expected) {
            EXPECT_NE(script.find("invoke('plugin:__SHELL_CHANNEL__|fetch'"), std::string::npos);
        }
    }
    // Only the two payloads over the limit were queued, and they are still there because nothing
    // in this test fetches them.
    EXPECT_EQ(queue.size(), 2U);
    EXPECT_EQ(response_channel_script(InvokeResponse::raw("\x01\x02"), 5, queue),
              "window.__SHELL_INTERNALS__.runCallback(5, new Uint8Array([1,2]).buffer)");
}

TEST(MessageAnswer, ChoosesBetweenRunCallbackAndTheResponseChannel)
{
    ChannelDataQueue queue;
    // The eight characters around the letters bring this to 20008 bytes. Object and string are
    // both far above the inline limit of JSON, so the different treatment below comes from their
    // kind and not their size.
    const auto big_object = "{\"a\":\"" + std::string(20000, 'b') + "\"}";
    const auto big_string = json_of_size(20000);
    // Errors go to the error callback; strings and small values inline.
    EXPECT_EQ(message_answer_script(InvokeResponse::error("no"), 1, 2, true, queue),
              "window.__SHELL_INTERNALS__.runCallback(2, \"no\")");
    EXPECT_EQ(message_answer_script(InvokeResponse::json_text("42"), 1, 2, true, queue),
              "window.__SHELL_INTERNALS__.runCallback(1, 42)");
    EXPECT_EQ(message_answer_script(InvokeResponse::json_text(big_string), 1, 2, true, queue),
              "window.__SHELL_INTERNALS__.runCallback(1, " + big_string + ")");
    // Objects go through the channel when allowed, through JSON.parse otherwise.
    EXPECT_NE(message_answer_script(InvokeResponse::json_text(big_object), 1, 2, true, queue).find("fetch"),
              std::string::npos);
    EXPECT_TRUE(message_answer_script(InvokeResponse::json_text(big_object), 1, 2, false, queue)
                    .starts_with("window.__SHELL_INTERNALS__.runCallback(1, JSON.parse('{"));
    // With the channel ruled out, raw bytes become a plain array of numbers, not the Uint8Array
    // buffer that the channel script builds.
    EXPECT_EQ(message_answer_script(InvokeResponse::raw("\x09"), 1, 2, false, queue),
              "window.__SHELL_INTERNALS__.runCallback(1, [9])");
}

TEST(OriginClass, OnlyTheExactSchemeFormOfARegisteredSchemeIsLocal)
{
    const auto service = base::Url::parse("https://app.example.com/start");
    const std::vector<std::string> schemes{"ipc", "shell", "offline"};
    struct Case {
        const char* origin;
        platform::SchemeForm form;
        bool local;
    };
    using enum platform::SchemeForm;
    const Case cases[] = {
        {"https://app.example.com", native, true},
        {"https://app.example.com:443", native, true},
        {"https://app.example.com:8443", native, false},
        {"http://app.example.com", native, false},
        {"https://evil.example.com", native, false},
        {"offline://localhost", native, true},
        {"shell://localhost", native, true},
        {"other://localhost", native, false},
        {"offline://localhost:8080", native, false},
        {"offline://elsewhere", native, false},
        {"http://ipc.localhost", http_localhost, true},
        {"https://ipc.localhost", http_localhost, false},
        {"https://shell.localhost", https_localhost, true},
        {"http://ipc.example.com", http_localhost, false},
        {"http://ipc.localhost:81", http_localhost, false},
        {"http://a.ipc.localhost", http_localhost, false},
        {"http://other.localhost", http_localhost, false},
        {"null", native, false},
        {"", native, false},
    };
    for (const auto& c : cases) {
        const auto parsed = base::Url::parse(c.origin);
        // An origin that does not parse is passed as a null pointer, and must come out as not
        // local.
        const auto origin =
            classify_origin(parsed ? &*parsed : nullptr, "page-url", OriginRules{*service, schemes, c.form});
        EXPECT_EQ(origin.is_local(), c.local) << c.origin;
        if (!origin.is_local()) {
            // A remote origin reports the page's URL handed in by the caller, not the text of the
            // origin that was judged.
            EXPECT_EQ(origin.url(), "page-url");
        }
    }
}

TEST(CommandNames, SplitAndNumbers)
{
    EXPECT_FALSE(split_plugin_command("greet"));
    // The name is cut at the bars and a third piece is dropped. Without any bar the command is
    // empty, but the name still counts as a plugin command.
    const auto full = split_plugin_command("plugin:dialog|ask|extra");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->plugin, "dialog");
    EXPECT_EQ(full->command, "ask");
    EXPECT_EQ(split_plugin_command("plugin:solo")->command, "");

    // The largest unsigned 32-bit value with the one plus sign allowed; the list below holds the
    // next number up, 4294967296, which must fail.
    EXPECT_EQ(parse_u32_decimal("+4294967295"), 4294967295U);
    EXPECT_EQ(parse_u32_decimal("007"), 7U);
    for (const char* bad : {"", "+", "-1", "1.0", " 1", "4294967296", "++1", "1e3"})
        EXPECT_FALSE(parse_u32_decimal(bad)) << bad;
}

}  // namespace
}  // namespace velquora::bridge
