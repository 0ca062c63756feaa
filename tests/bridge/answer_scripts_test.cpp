/*
 * Pins the exact JavaScript text that carries answers to a page, and the store that holds bodies
 * the page fetches later. Small values are written straight into the callback call, while large
 * objects and arrays are wrapped in a JSON.parse call. A queued body is named by an id in the
 * fetch script and leaves the queue when taken.
 */
#include "bridge/answer_scripts.hpp"

#include <string>

#include <gtest/gtest.h>

#include "bridge/channel_data.hpp"

namespace velquora::bridge {
namespace {

TEST(CallbackScripts, RunCallbackHasTheExactForm)
{
    EXPECT_EQ(run_callback_script(4294967295U, "\"hi\""),
              "window.__SHELL_INTERNALS__.runCallback(4294967295, \"hi\")");
}

TEST(CallbackScripts, LargeObjectsAndArraysGoThroughJsonParse)
{
    const std::string big_string = "\"" + std::string(20000, 'a') + "\"";
    EXPECT_EQ(callback_value(big_string), big_string);  // strings stay literals at any size

    // 10238 digits and two brackets make exactly 10240 bytes, so the threshold itself still gives
    // a plain literal.
    const std::string at_threshold = "[" + std::string(10238, '1') + "]";
    ASSERT_EQ(at_threshold.size(), json_parse_threshold_bytes);
    EXPECT_EQ(callback_value(at_threshold), at_threshold);

    // Inside the single-quoted literal, the apostrophe gains a backslash and each backslash of the
    // JSON text is doubled. The last check in this test allows only 10 bytes more than the object,
    // but the JSON.parse wrapper alone adds 14.
    const std::string object = R"({"k":"it's a \\ \"quote\"","p":)" + std::string(10240, '1') + "}";
    const std::string value = callback_value(object);
    EXPECT_TRUE(value.starts_with(R"(JSON.parse('{"k":"it\'s a \\\\ \\"quote\\"","p":)"))
        << value.substr(0, 60);
    EXPECT_TRUE(value.ends_with("1}')"));

    // Whitespace between tokens must not break the single-line literal.
    const std::string pretty = "{\n  \"a\": " + std::string(10240, '2') + "\r\n}";
    EXPECT_EQ(callback_value(pretty).substr(0, 18), "JSON.parse('{\\n  \"");

    // Too long for the parser call: the plain text again.
    EXPECT_EQ(callback_value(object, object.size() + 10), object);
}

TEST(CallbackScripts, BytesAndFetch)
{
    // The length is given explicitly because the text starts with a zero byte. 0xFF must come out
    // as 255, not as a negative number.
    EXPECT_EQ(bytes_as_json_array(std::string("\x00\x7f\xff", 3)), "[0,127,255]");
    EXPECT_EQ(bytes_as_json_array(""), "[]");
    EXPECT_EQ(fetch_channel_data_script(7, 99),
              "window.__SHELL_INTERNALS__.invoke('plugin:__SHELL_CHANNEL__|fetch', null, { headers: { "
              "'Shell-Channel-Id': '7' } }).then((response) => window.__SHELL_INTERNALS__.runCallback(99, "
              "response)).catch(console.error)");
    EXPECT_NE(fetch_channel_data_script(7, 99, 3).find("runCallback(99, { message: response, index: 3 })"),
              std::string::npos);
}

TEST(ChannelDataQueue, EachBodyIsTakenOnce)
{
    ChannelDataQueue queue;
    const auto a = queue.push(InvokeResponse::json_text("[1]"));
    const auto b = queue.push(InvokeResponse::raw("xy"));
    EXPECT_NE(a, b);
    // The later body is taken first, so lookup goes by id and not by order of arrival.
    auto second = queue.take(b);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->kind(), InvokeResponse::Kind::raw);
    EXPECT_EQ(second->data(), "xy");
    EXPECT_FALSE(queue.take(b));
    EXPECT_EQ(queue.take(a)->data(), "[1]");
    EXPECT_EQ(queue.size(), 0U);
}

}  // namespace
}  // namespace velquora::bridge
