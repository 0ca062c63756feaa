/*
 * Follows messages from a channel to the scripts its sink receives. Each message takes the next
 * index, and its body is either written into the script or put in a shared queue under an id that
 * the script fetches. Closing or destroying the channel sends an end marker with the following
 * index, so a receiver can tell how many messages came before it. The tests also cover parsing of
 * the channel string, moving a channel, and sending from several threads at once.
 */
#include "bridge/channel.hpp"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/answer_scripts.hpp"

namespace velquora::bridge {
namespace {

TEST(ChannelString, ParsesTheCallbackIdentifier)
{
    // The prefix must match exactly, including case, and stand at the start. After it, one plus
    // sign and leading zeros are accepted, so "007" gives 7. The number must fit in 32 bits:
    // 4294967295 passes and 4294967296 is refused, as are an empty number and trailing characters.
    const std::vector<std::pair<std::string, std::variant<std::uint32_t, std::string>>> cases = {
        {"__CHANNEL__:0", 0u},
        {"__CHANNEL__:42", 42u},
        {"__CHANNEL__:+42", 42u},
        {"__CHANNEL__:007", 7u},
        {"__CHANNEL__:4294967295", 4294967295u},
        {"__CHANNEL__:4294967296", "invalid channel ID"},
        {"__CHANNEL__:", "invalid channel ID"},
        {"__CHANNEL__:+", "invalid channel ID"},
        {"__CHANNEL__:++1", "invalid channel ID"},
        {"__CHANNEL__:-1", "invalid channel ID"},
        {"__CHANNEL__:1.5", "invalid channel ID"},
        {"__CHANNEL__:12 ", "invalid channel ID"},
        {"__CHANNEL__", "invalid channel string"},
        {"__channel__:1", "invalid channel string"},
        {"", "invalid channel string"},
        {"x__CHANNEL__:1", "invalid channel string"},
    };
    for (const auto& [text, expected] : cases) {
        const auto parsed = parse_channel_string(text);
        // The type held by the variant picks the check: a number means the parse succeeds, a
        // string is the expected error text.
        if (const auto* id = std::get_if<std::uint32_t>(&expected)) {
            ASSERT_TRUE(parsed.has_value()) << text;
            EXPECT_EQ(*parsed, *id) << text;
        } else {
            ASSERT_FALSE(parsed.has_value()) << text;
            EXPECT_EQ(parsed.error().text(), std::get<std::string>(expected)) << text;
        }
    }
}

// Collects the scripts a channel sends. The sink captures this object's address, so the object
// must outlive the channel and must not be moved while the channel is in use.
struct Sent {
    std::vector<std::string> scripts;
    ScriptSink sink()
    {
        return [this](const std::string& label, std::string script) {
            EXPECT_EQ(label, "main");
            scripts.push_back(std::move(script));
        };
    }
};

// A JSON string whose text is exactly `size` bytes.
std::string json_text_of_size(std::size_t size)
{
    // The two quotes count towards the size, so size must be at least 2; a smaller value would
    // wrap around.
    return "\"" + std::string(size - 2, 'x') + "\"";
}

TEST(Channel, SmallBodiesGoInlineLargeOnesThroughTheQueue)
{
    Sent sent;
    auto queue = std::make_shared<ChannelDataQueue>();
    {
        // The inner block destroys the channel before the checks, which adds the end marker as the
        // seventh script after six messages.
        Channel channel(sent.sink(), "main", 9, queue);
        channel.send(nlohmann::json{{"a", 1}});
        // JSON text of 8191 bytes still goes inline, and 8192 bytes go to the queue. For the raw
        // bodies below, the same border lies between 1023 and 1024 bytes.
        channel.send_json_text(json_text_of_size(8191));
        channel.send_json_text(json_text_of_size(8192));
        channel.send_raw(std::string(1023, '\x01'));
        channel.send_raw(std::string(1024, '\x02'));
        channel.send_raw(std::string("\x00\xff", 2));
    }
    ASSERT_EQ(sent.scripts.size(), 7u);
    EXPECT_EQ(sent.scripts[0],
              R"(window.__SHELL_INTERNALS__.runCallback(9, { message: {"a":1}, index: 0 }))");
    EXPECT_EQ(sent.scripts[1], "window.__SHELL_INTERNALS__.runCallback(9, { message: " +
                                   json_text_of_size(8191) + ", index: 1 })");
    EXPECT_EQ(sent.scripts[5],
              "window.__SHELL_INTERNALS__.runCallback(9, { message: new Uint8Array([0,255]).buffer, "
              "index: 5 })");
    EXPECT_TRUE(sent.scripts[3].starts_with(
        "window.__SHELL_INTERNALS__.runCallback(9, { message: new Uint8Array([1,1,"))
        << sent.scripts[3].substr(0, 80);
    EXPECT_TRUE(sent.scripts[3].ends_with("1]).buffer, index: 3 })"));
    EXPECT_EQ(sent.scripts[6], "window.__SHELL_INTERNALS__.runCallback(9, { end: true, index: 6 })");

    // The two large bodies wait in the queue, each under the id its script fetches.
    ASSERT_EQ(queue->size(), 2u);
    for (const auto& [position, index, body] :
         {std::tuple{2, 2, json_text_of_size(8192)}, std::tuple{4, 4, std::string(1024, '\x02')}}) {
        const auto& script = sent.scripts[static_cast<std::size_t>(position)];
        // The searched text is 21 characters long, so this offset is the first digit of the id;
        // stoul then stops at the closing quote.
        const auto id_start = script.find("'Shell-Channel-Id': '") + 21;
        const auto data_id = static_cast<std::uint32_t>(std::stoul(script.substr(id_start)));
        EXPECT_EQ(script, fetch_channel_data_script(data_id, 9, static_cast<std::uint32_t>(index)));
        EXPECT_EQ(script,
                  fmt::format("window.__SHELL_INTERNALS__.invoke('plugin:__SHELL_CHANNEL__|fetch', null, "
                              "{{ headers: {{ 'Shell-Channel-Id': '{}' }} }}).then((response) => "
                              "window.__SHELL_INTERNALS__.runCallback(9, {{ message: response, index: {} }}))"
                              ".catch(console.error)",
                              data_id, index));
        // Taking the body removes it from the queue, so each id is read once and kept for both
        // comparisons below.
        const auto stored = queue->take(data_id);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->data(), body);
        EXPECT_EQ(stored->kind(), position == 2 ? InvokeResponse::Kind::json : InvokeResponse::Kind::raw);
    }
}

TEST(Channel, EndMarkerOnceAfterCloseOrMoveAndNothingAfterIt)
{
    Sent sent;
    auto queue = std::make_shared<ChannelDataQueue>();
    {
        Channel first(sent.sink(), "main", 3, queue);
        first.send(1);
        // The move carries the index counter along: the first channel used index 0, so the next
        // message gets 1 and the end marker 2.
        Channel second = std::move(first);  // the moved-from channel ends nothing
        second.send(2);
        second.close();
        // After close, neither this message, the second close nor the destructors may add a
        // script, so the list stays at three entries.
        second.send(3);
        second.close();
    }
    EXPECT_EQ(sent.scripts, (std::vector<std::string>{
                                "window.__SHELL_INTERNALS__.runCallback(3, { message: 1, index: 0 })",
                                "window.__SHELL_INTERNALS__.runCallback(3, { message: 2, index: 1 })",
                                "window.__SHELL_INTERNALS__.runCallback(3, { end: true, index: 2 })",
                            }));
}

TEST(Channel, SendsFromManyThreadsUseEveryIndexOnce)
{
    std::mutex mutex;
    std::vector<std::string> scripts;
    auto queue = std::make_shared<ChannelDataQueue>();
    {
        Channel channel(
            [&](const std::string&, std::string script) {
                // The sink runs on whichever thread sends, so the shared vector needs its own
                // lock.
                const std::lock_guard lock(mutex);
                scripts.push_back(std::move(script));
            },
            "main", 1, queue);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&channel] {
                for (int i = 0; i < 100; ++i)
                    channel.send(i);
            });
        // The threads hold a reference to the channel, so they must finish before the block ends
        // and destroys it. This also makes the end marker come last, with index 400.
        for (auto& thread : threads)
            thread.join();
    }
    // Four threads sending 100 messages each must use the indices 0 to 399 without repeats.
    // Scripts may reach the sink in a different order than their indices, so the check marks each
    // index instead of comparing neighbours.
    std::vector<bool> seen(400, false);
    for (const auto& script : scripts) {
        const auto at = script.find("index: ");
        ASSERT_NE(at, std::string::npos);
        // The searched text "index: " is 7 characters long, so the number starts right after it.
        const auto index = std::stoul(script.substr(at + 7));
        if (script.find("end: true") != std::string::npos) {
            EXPECT_EQ(index, 400u);
            continue;
        }
        ASSERT_LT(index, 400u);
        EXPECT_FALSE(seen[index]) << index;
        seen[index] = true;
    }
    EXPECT_EQ(scripts.size(), 401u);
}

}  // namespace
}  // namespace velquora::bridge
