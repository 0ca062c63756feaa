/*
 * Pins down how paths are read under POSIX and Windows rules: what counts as absolute, how a path
 * is normalised, joined, resolved and taken apart. The style is an argument of each call, so both
 * sets of rules are checked on whatever platform runs the tests. Most checks walk a table of cases
 * and print the path on failure. They are pure string checks that touch no file, and resolving
 * takes its working directory as a parameter.
 */
#include "bridge/path_rules.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velquora::bridge::paths {
namespace {

constexpr auto posix = Style::posix;
constexpr auto windows = Style::windows;

TEST(PathRules, AbsolutePathsByPlatform)
{
    struct Case {
        Style style;
        std::string path;
        bool absolute;
    };
    // On Windows a drive or a leading separator alone is not enough: "C:a" still depends on the
    // drive's current directory and "\a" on the current drive. A POSIX path looks only at the
    // leading slash, so "C:\a" is relative there.
    const std::vector<Case> cases{
        {posix, "/", true},
        {posix, "/a/b", true},
        {posix, "a/b", false},
        {posix, "", false},
        {posix, "C:\\a", false},
        {windows, "C:\\a", true},
        {windows, "c:/a", true},
        {windows, "C:", false},
        {windows, "C:a", false},
        {windows, "\\a", false},
        {windows, "/a", false},
        {windows, "\\\\server\\share", true},
        {windows, "//server/share/x", true},
        {windows, "\\\\?\\C:\\x", true},
        {windows, "a\\b", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_absolute(c.path, c.style), c.absolute) << c.path;
}

TEST(PathRules, NormalizeCollapsesSeparatorsAndDots)
{
    struct Case {
        Style style;
        std::string path;
        std::string normal;
    };
    // In "a/./b/../../.." the first ".." removes b, the second removes a, and the third has
    // nothing left to remove and stays. Under a root such a leftover is dropped, as in "/../a",
    // while "C:a\..\..\b" has a drive but no root and keeps it. A trailing separator survives.
    const std::vector<Case> cases{
        {posix, "/foo/bar//baz/asdf/quux/..", "/foo/bar/baz/asdf"},
        {posix, "a/./b/../../..", ".."},
        {posix, "/../a", "/a"},
        {posix, "", "."},
        {posix, "./", "."},
        {posix, "a/b/", "a/b/"},
        {posix, "a\\b", "a\\b"},
        {windows, "C:/temp\\\\foo\\bar\\..\\", "C:\\temp\\foo\\"},
        {windows, "C:\\..\\x", "C:\\x"},
        {windows, "C:a\\..\\..\\b", "C:..\\b"},
        {windows, "//server/share/a/../b", "\\\\server\\share\\b"},
        {windows, "/a/./b", "\\a\\b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalize(c.path, c.style), c.normal) << c.path;
}

TEST(PathRules, JoinAndResolve)
{
    // The empty part adds nothing and "b/../c" shrinks to c, which leaves a, c and d.
    const std::vector<std::string> relative{"a", "", "b/../c", "d"};
    EXPECT_EQ(join(relative, posix), "a/c/d");
    EXPECT_EQ(join(relative, windows), "a\\c\\d");
    EXPECT_EQ(join(std::vector<std::string>{"", ""}, posix), ".");
    // A later absolute part does not start over in a join.
    EXPECT_EQ(join(std::vector<std::string>{"/a", "/b"}, posix), "/a/b");

    struct Case {
        Style style;
        std::vector<std::string> paths;
        std::string cwd;
        std::string resolved;
    };
    // The last absolute path wins and cwd fills in what is missing. "\top" borrows only the drive
    // of cwd; "D:rel" is on another drive than cwd and so starts at the root of D. A trailing
    // separator is dropped unless it belongs to the root, as in "\\srv\share\".
    const std::vector<Case> cases{
        {posix, {"/foo/bar", "./baz"}, "/cwd", "/foo/bar/baz"},
        {posix, {"/foo/bar", "/tmp/file/"}, "/cwd", "/tmp/file"},
        {posix,
         {"www", "static_files/png/", "../gif/image.gif"},
         "/home/me",
         "/home/me/www/static_files/gif/image.gif"},
        {posix, {}, "/home/me", "/home/me"},
        {posix, {".."}, "/", "/"},
        {windows, {"a", "b"}, "C:\\work", "C:\\work\\a\\b"},
        {windows, {"D:\\x", "y"}, "C:\\work", "D:\\x\\y"},
        {windows, {"\\top", "y"}, "C:\\work", "C:\\top\\y"},
        {windows, {"C:rel"}, "C:\\work", "C:\\work\\rel"},
        {windows, {"D:rel"}, "C:\\work", "D:\\rel"},
        {windows, {"\\\\srv\\share\\a", "..\\.."}, "C:\\work", "\\\\srv\\share\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolve(c.paths, c.cwd, c.style), c.resolved) << c.paths.size() << " from " << c.cwd;
}

TEST(PathRules, DirnameBasenameExtname)
{
    struct Case {
        Style style;
        std::string path;
        std::string dir;
        std::string base;  // empty: no file name
        std::string ext;   // empty: no extension
    };
    // A trailing separator is ignored, so "/a/b/" splits into "/a" and "b". A dot that starts or
    // ends the name makes no extension, and of several dots the last one counts: "file.tar.gz"
    // gives "gz".
    const std::vector<Case> cases{
        {posix, "/a/b/index.html", "/a/b", "index.html", "html"},
        {posix, "/a/b/", "/a", "b", ""},
        {posix, "/a", "/", "a", ""},
        {posix, "/", "/", "", ""},
        {posix, "file.tar.gz", ".", "file.tar.gz", "gz"},
        {posix, ".profile", ".", ".profile", ""},
        {posix, "name.", ".", "name.", ""},
        {posix, "", ".", "", ""},
        {posix, "a\\b.txt", ".", "a\\b.txt", "txt"},
        {windows, "C:\\a\\b.txt", "C:\\a", "b.txt", "txt"},
        {windows, "C:/a/b.txt", "C:\\a", "b.txt", "txt"},
        {windows, "C:\\a", "C:\\", "a", ""},
        {windows, "C:\\", "C:\\", "", ""},
        {windows, "C:foo.md", "C:", "foo.md", "md"},
        {windows, "\\\\srv\\share\\x.y", "\\\\srv\\share\\", "x.y", "y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dirname(c.path, c.style), c.dir) << c.path;
        const auto base = basename(c.path, std::nullopt, c.style);
        // A failure becomes the empty string that the table uses for "no file name"; its message
        // is then compared separately.
        EXPECT_EQ(base.value_or(""), c.base) << c.path;
        if (!base) {
            EXPECT_EQ(base.error().text(), fmt::format("the path {} has no file name", c.path));
        }
        const auto ext = extname(c.path, c.style);
        EXPECT_EQ(ext.value_or(""), c.ext) << c.path;
        if (!ext) {
            EXPECT_EQ(ext.error().text(), fmt::format("the path {} has no extension", c.path));
        }
    }
    // A suffix is taken off only when the name is longer than it.
    EXPECT_EQ(basename("/a/b.html", ".html", posix).value(), "b");
    // Name and suffix are equally long here, so taking the suffix off would leave an empty name.
    EXPECT_EQ(basename("/a/.html", ".html", posix).value(), ".html");
    EXPECT_EQ(basename("/a/b.html", ".txt", posix).value(), "b.html");
    EXPECT_EQ(basename("C:\\a\\B.HTML", ".HTML", windows).value(), "B");
}

}  // namespace
}  // namespace velquora::bridge::paths
