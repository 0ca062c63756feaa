/*
 * Compares the whole report text for lists of parsed URLs, so field order, quoting, separators and
 * the closing newline are all pinned.
 */
#include "app/deep_links.hpp"

#include <gtest/gtest.h>

namespace velquora::app {
namespace {

// Every text must be a URL that parses, because the result is dereferenced directly.
desktop::LinkList links(std::initializer_list<std::string_view> texts)
{
    desktop::LinkList list;
    for (const auto text : texts)
        list.push_back(*base::Url::parse(text));
    return list;
}

TEST(DeepLinkReport, OneRecordPerUrlInBrackets)
{
    EXPECT_EQ(
        deep_link_report(links({"velquora://open/item/7?tab=notes#top"})),
        "deep link URLs: [Url { scheme: \"velquora\", username: \"\", password: None, host: Some(\"open\"), "
        "port: None, path: \"/item/7\", query: Some(\"tab=notes\"), fragment: Some(\"top\") }]\n");
    // With no // after its scheme, the first URL has no host and its path lacks a leading slash;
    // the quote in it comes out escaped.
    EXPECT_EQ(deep_link_report(links({"velquora:a\"b", "https://u:p@h.example:8443/"})),
              "deep link URLs: [Url { scheme: \"velquora\", username: \"\", password: None, host: None, "
              "port: None, "
              "path: \"a\\\"b\", query: None, fragment: None }, Url { scheme: \"https\", username: \"u\", "
              "password: "
              "Some(\"p\"), host: Some(\"h.example\"), port: Some(8443), path: \"/\", query: None, fragment: "
              "None }]\n");
}

}  // namespace
}  // namespace velquora::app
