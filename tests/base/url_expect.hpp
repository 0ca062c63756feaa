#pragma once
// Compares a parsed URL with an expected record in the form of the URL API (the
// web-platform test data and the Node oracle both write that form).

#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/url.hpp"

namespace velquora::base::test {

// The cases a system without international domain names (a Windows without icu.dll)
// cannot check: their hosts are refused with the one error that says so. A test
// counts them and reports itself skipped with the reason, never as passed.
class IdnaGaps {
  public:
    IdnaGaps()
    {
        if (auto supported = international_domains_supported(); !supported) {
            reason_ = supported.error().text();
        }
    }

    // True (and counted) when `url` was refused only for want of international domains.
    bool missing(const Result<Url>& url)
    {
        if (url || !reason_ || url.error().text() != *reason_) {
            return false;
        }
        ++count_;
        return true;
    }

    [[nodiscard]] int count() const { return count_; }
    [[nodiscard]] std::string summary() const
    {
        return std::to_string(count_) + " case(s) not checked: " + reason_.value_or("");
    }

  private:
    std::optional<std::string> reason_;
    int count_ = 0;
};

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
