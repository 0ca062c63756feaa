/*
 * Runs a table of shortcut strings through parse_accelerator and, where that succeeds, through
 * accelerator_text, so different spellings are pinned by the one menu form they come back as.
 */
#include "platform/menu.hpp"

#include <gtest/gtest.h>

namespace velquora::platform {
namespace {

TEST(Accelerator, ReadsModifiersAndKeyAndShowsThemInMenuForm)
{
    struct Case {
        std::string_view text;
        std::string_view shown;  // empty: refused
    };
    // A plus sign can be the key itself: `Ctrl++` and `Ctrl+Plus` both show as `Ctrl++`, while
    // `Ctrl+` has no key and is refused.
    const Case cases[] = {
        {"CmdOrCtrl+Q", "Ctrl+Q"},
        {"commandorcontrol+shift+q", "Ctrl+Shift+Q"},
        {"Alt+F4", "Alt+F4"},
        {"Option+Super+Space", "Alt+Super+Space"},
        {"Cmd+ArrowUp", "Super+Up"},
        {"Ctrl++", "Ctrl++"},
        {"Ctrl+Plus", "Ctrl++"},
        {"Ctrl+=", "Ctrl+="},
        {"F24", "F24"},
        {"F25", ""},
        {"Hyper+Q", ""},
        {"Ctrl+", ""},
        {"Ctrl+Shift", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_accelerator(c.text);
        if (c.shown.empty()) {
            EXPECT_FALSE(parsed) << c.text;
        } else {
            ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().text();
            EXPECT_EQ(accelerator_text(*parsed), c.shown) << c.text;
        }
    }
}

}  // namespace
}  // namespace velquora::platform
