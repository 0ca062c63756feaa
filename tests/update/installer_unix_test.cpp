// A disk that fills while the package is written, made by a file-size limit on this
// process: the write fails with the system's reason and nothing is left behind.

#include <csignal>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "test_support.hpp"
#include "update/installer.hpp"

namespace {

TEST(InstallerFullDisk, AFailedWriteLeavesNoFolderAndSaysWhy)
{
    const velquora::test::ScratchDir temp;
    auto environment = std::make_shared<velquora::update::UpdaterEnvironment>();
    environment->app_name = "Velquora";
    velquora::update::UpdateRecord record;
    record.version = "1.0.10";
    record.environment = std::move(environment);
    std::string msi(1 << 20, 'x');
    msi.replace(0, 8, "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8);

    // Past the limit a write fails (EFBIG) instead of raising SIGXFSZ, as a full disk's does (ENOSPC).
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto launch = velquora::update::prepare_installer(
        record, std::span(reinterpret_cast<const std::uint8_t*>(msi.data()), msi.size()),
        {temp.path(), std::string(R"(C:\Windows)")});
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old_handler);

    ASSERT_FALSE(launch.has_value());
    EXPECT_TRUE(launch.error().text().starts_with("File too large")) << launch.error().text();
    EXPECT_NE(launch.error().text().find("Velquora-1.0.10-installer.msi"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

}  // namespace
