/*
 * Covers the two ways a link reaches the application: the program's own arguments, and an event
 * whose payload is a JSON list of strings. The argument route accepts links only for given
 * schemes, and those are read from configuration JSON that holds one object or an array of them.
 * The event route runs through a local event bus, where a registered listener receives links
 * already parsed.
 */
#include "desktop/deep_link.hpp"

#include <gtest/gtest.h>

#include "bridge/events.hpp"

namespace velquora::desktop {
namespace {

using nlohmann::json;

TEST(DeepLinkIntake, OnlyASingleLinkOfARecognisedScheme)
{
    const std::vector<std::string> schemes{"velquora"};
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> recorded;
    };
    // The first argument is the program itself. A link counts only when it is the sole argument
    // after it, so adding "--verbose" turns an accepted link into nullopt.
    const Case cases[] = {
        {{"/app", "velquora://open/item/7?tab=notes&x=1"}, "velquora://open/item/7?tab=notes&x=1"},
        // The parsed scheme is lower case, so capitals are recognised and recorded lower-case.
        {{"/app", "VELQUORA://Open/Item"}, "velquora://Open/Item"},
        {{"/app", "velquora:note"}, "velquora:note"},
        {{"/app", "velquora://open", "--verbose"}, std::nullopt},
        {{"/app", "https://example.com/"}, std::nullopt},
        {{"/app", "not a url"}, std::nullopt},
        {{"/app"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto link = link_from_arguments(c.arguments, schemes);
        ASSERT_EQ(link.has_value(), c.recorded.has_value()) << c.arguments.back();
        if (link) {
            EXPECT_EQ(link->href(), *c.recorded);
        }
    }
}

TEST(DeepLinkIntake, SchemesComeFromOneProtocolOrAList)
{
    EXPECT_EQ(recognised_schemes(nullptr), std::vector<std::string>{});
    const json one = {{"schemes", {"velquora"}}};
    EXPECT_EQ(recognised_schemes(&one), std::vector<std::string>{"velquora"});
    // The trailing 5 is not an object; it is passed over without losing the schemes before it,
    // which keep their order.
    const json list = json::array({{{"schemes", {"a", "b"}}}, {{"schemes", {"c"}}}, 5});
    EXPECT_EQ(recognised_schemes(&list), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(DeepLinkEvent, ListenersGetDecodedListsAndNothingElse)
{
    bridge::Events events;
    std::vector<std::vector<std::string>> seen;
    ASSERT_TRUE(on_open_url(events, [&](const LinkList& links) {
        std::vector<std::string> hrefs;
        for (const auto& link : links)
            hrefs.emplace_back(link.href());
        seen.push_back(hrefs);
    }));
    ASSERT_TRUE(events.emit(deep_link_event, json::array({"velquora://a", "HTTPS://b.example"})));
    // Each emit still returns true, yet the listener is not called. One bad element drops the
    // whole list: in the next payload the 3 also discards the valid link beside it.
    ASSERT_TRUE(events.emit(deep_link_event, "velquora://not-a-list"));
    ASSERT_TRUE(events.emit(deep_link_event, json::array({"velquora://a", 3})));
    ASSERT_TRUE(events.emit(deep_link_event, json::array({"no url"})));
    ASSERT_TRUE(events.emit("other://event", json::array({"velquora://a"})));
    ASSERT_EQ(seen.size(), 1U);
    // Hrefs arrive normalised, with the scheme in lower case and a root slash added. No scheme
    // list applies on this route, so the https link passes too.
    EXPECT_EQ(seen[0], (std::vector<std::string>{"velquora://a", "https://b.example/"}));
}

}  // namespace
}  // namespace velquora::desktop
