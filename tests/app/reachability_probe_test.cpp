// The start-up probe against real listeners on loopback (a test server of the build
// machine) and against places where nothing answers.

#include "app/reachability_probe.hpp"

#include <gtest/gtest.h>

#include "../update/https_test_server.hpp"

namespace velquora::app {
namespace {

TEST(ReachabilityProbe, AnswersWhetherTheFirstAddressAcceptsAConnection)
{
    const test::PlainHttpTestServer listening;
    const auto port_of = [](const std::string& url) {
        return static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
    };
    const std::uint16_t open = port_of(listening.url(""));
    const auto closed = static_cast<std::uint16_t>(test::closed_port());
    const struct {
        ProbeTarget target;
        bool reachable;
    } cases[] = {
        {{"127.0.0.1", open}, true},
        {{"localhost", open}, true},
        {{"127.0.0.1", closed}, false},
        {{"host.invalid", open}, false},  // never resolves (RFC 6761)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.host + ":" + std::to_string(c.target.port));
        EXPECT_EQ(service_reachable(c.target), c.reachable);
    }
}

}  // namespace
}  // namespace velquora::app
