#pragma once
// Compares a parsed URL with an expected record in the form of the URL API (the
// web-platform test data and the Node oracle both write that form).

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/url.hpp"

namespace velquora::base::test {

inline void expect_components(const Url& url, const nlohmann::json& expected)
{
    EXPECT_EQ(url.href(), expected["href"].get<std::string>());
    EXPECT_EQ(url.protocol(), expected["protocol"].get<std::string>());
    EXPECT_EQ(url.username(), expected["username"].get<std::string>());
    EXPECT_EQ(url.password(), expected["password"].get<std::string>());
    EXPECT_EQ(url.host(), expected["host"].get<std::string>());
    EXPECT_EQ(url.hostname(), expected["hostname"].get<std::string>());
    EXPECT_EQ(url.port(), expected["port"].get<std::string>());
    EXPECT_EQ(url.pathname(), expected["pathname"].get<std::string>());
    EXPECT_EQ(url.search(), expected["search"].get<std::string>());
    EXPECT_EQ(url.hash(), expected["hash"].get<std::string>());
    if (expected.contains("origin")) {
        EXPECT_EQ(url.origin(), expected["origin"].get<std::string>());
    }
}

}  // namespace velquora::base::test
