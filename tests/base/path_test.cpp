#include "base/path.hpp"

#include <filesystem>
#include <string>
#include <tuple>

#include <span>

#include <gtest/gtest.h>

#include "base/path_rules.hpp"

namespace {

using velquora::base::Path;
namespace rules = velquora::base::path_rules;

struct Case {
    const char* path;
    const char* filename;
    const char* parent;
    const char* extension;
    bool absolute;
};

// The same answers as the standard library's path gives on each platform, for the
// forms the program meets.
const Case posix_cases[] = {
    {"/usr/lib/file.tar.gz", "file.tar.gz", "/usr/lib", ".gz", true},
    {"relative/name", "name", "relative", "", false},
    {"name.msi", "name.msi", "", ".msi", false},
    {"/folder/", "", "/folder", "", true},
    {"/a//b", "b", "/a", "", true},
    {"/", "", "/", "", true},
    {"", "", "", "", false},
    {"dir/.profile", ".profile", "dir", "", false},
    {"dir/..", "..", "dir", "", false},
    {"dir/name.", "name.", "dir", ".", false},
    {"back\\slash", "back\\slash", "", "", false},
};

const Case windows_cases[] = {
    {"C:\\Users\\Zo\xC3\xAB\\setup.exe", "setup.exe", "C:\\Users\\Zo\xC3\xAB", ".exe", true},
    {"C:/mixed\\seps/file.txt", "file.txt", "C:/mixed\\seps", ".txt", true},
    {"C:\\", "", "C:\\", "", true},
    {"C:\\top", "top", "C:\\", "", true},
    {"C:relative", "relative", "C:", "", false},
    {"\\from-root", "from-root", "\\", "", false},
    {"\\\\server\\share\\file", "file", "\\\\server\\share", "", true},
    {"\\\\?\\C:\\long\\path", "path", "\\\\?\\C:\\long", "", true},
    {"folder\\", "", "folder", "", false},
    {"name.msi", "name.msi", "", ".msi", false},
};

TEST(Path, SplitsByThePlatformsRules)
{
    for (const auto& c :
         rules::windows ? std::span<const Case>(windows_cases) : std::span<const Case>(posix_cases)) {
        SCOPED_TRACE(c.path);
        const Path path(c.path);
        EXPECT_EQ(path.filename().utf8(), c.filename);
        EXPECT_EQ(path.parent_path().utf8(), c.parent);
        EXPECT_EQ(path.extension(), c.extension);
        EXPECT_EQ(path.is_absolute(), c.absolute);
        // The standard library agrees on every case.
        const std::filesystem::path standard = std::filesystem::u8path(c.path);
        EXPECT_EQ(Path(standard.filename()).utf8(), c.filename);
        EXPECT_EQ(Path(standard.parent_path()).utf8(), c.parent);
        EXPECT_EQ(Path(standard.extension()).utf8(), c.extension);
        // Except that this toolchain's library takes "\\server\share" for relative, which
        // the system does not.
        if (!std::string_view(c.path).starts_with("\\\\")) {
            EXPECT_EQ(standard.is_absolute(), c.absolute);
        }
    }
}

TEST(Path, JoinsWithOneSeparator)
{
    const std::string sep(1, rules::preferred_separator);
    EXPECT_EQ((Path("a") / "b" / "c.txt").utf8(), "a" + sep + "b" + sep + "c.txt");
    EXPECT_EQ((Path("a/") / "b").utf8(), "a/b");
    EXPECT_EQ((Path() / "b").utf8(), "b");
    EXPECT_EQ((Path("a") / "").utf8(), "a" + sep);
    const std::string absolute = rules::windows ? "D:\\elsewhere" : "/elsewhere";
    EXPECT_EQ((Path("a") / absolute).utf8(), absolute);
    if (rules::windows) {
        // The standard library's joins: a root directory keeps only the drive, a
        // drive of its own replaces the path.
        for (const auto& [left, right, joined] : {std::tuple{"C:", "x", "C:x"},
                                                  {"a\\", "b", "a\\b"},
                                                  {"C:\\a", "\\x", "C:\\x"},
                                                  {"/home/u", "/srv", "/srv"},
                                                  {"C:\\a", "D:y", "D:y"},
                                                  {"C:\\a", "C:b", "C:\\a\\b"}}) {
            EXPECT_EQ((Path(left) / right).utf8(), joined) << left << " / " << right;
            EXPECT_EQ(Path(std::filesystem::path(left) / right).utf8(), joined) << left << " / " << right;
        }
    }
    Path grown("top");
    grown /= "below";
    EXPECT_EQ(grown.utf8(), "top" + sep + "below");
}

TEST(Path, ConvertsToAndFromTheStandardPathAsUtf8)
{
    const std::string text = "donn\xC3\xA9"
                             "es-\xE4\xB8\xAD\xE6\x96\x87-\xF0\x9F\x98\x80";
    const std::filesystem::path standard = Path(text);
    EXPECT_EQ(standard, std::filesystem::u8path(text));
    EXPECT_EQ(Path(standard).utf8(), text);
}

}  // namespace
