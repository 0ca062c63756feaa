/*
 * Checks the folder and file calls of base against each other and against std::filesystem, partly
 * under a name with accents, Chinese characters and an emoji. One test takes a folder tree from
 * creation to removal, one makes sure that removal stops at links, and one compares the current,
 * temporary and resolved folders with the standard library's. Creating a folder that exists or
 * removing a path that is missing counts as success, while sizing, listing, renaming or resolving
 * a missing path fails.
 */
#include "base/file_system.hpp"

#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "../update/test_support.hpp"
#include "base/file_io.hpp"

namespace {

namespace base = velquora::base;
namespace fs = std::filesystem;
using base::Path;

// A failed ASSERT_TRUE only returns from this helper: the calling test is marked as failed but
// goes on.
void write(const Path& path, const std::string& text)
{
    ASSERT_TRUE(base::write_file(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
}

// Outside every ANSI code page at once: only the wide calls reach it on Windows.
const std::string unusual = "donn\xC3\xA9"
                            "es-\xE4\xB8\xAD\xE6\x96\x87-\xF0\x9F\x98\x80";

TEST(FileSystem, CreatesListsMovesAndRemovesUnderAnyName)
{
    const velquora::test::ScratchDir dir;
    const Path top = Path(dir.path()) / unusual;
    const Path deep = top / "a" / "b";
    // Neither top nor a exists yet, so the call has to create the missing parents as well.
    ASSERT_TRUE(base::create_folders(deep));
    EXPECT_TRUE(base::create_folders(deep)) << "an existing folder is success";
    EXPECT_TRUE(base::is_folder(deep));
    EXPECT_FALSE(base::is_regular_file(deep));

    write(top / "first.msi", "12345");
    write(top / "second.txt", "old");
    EXPECT_TRUE(base::is_regular_file(top / "first.msi"));
    EXPECT_EQ(base::file_size(top / "first.msi"), 5U);
    EXPECT_FALSE(base::file_size(top / "missing"));
    // A folder exists but has no file size to give, so it fails just as the missing path does.
    EXPECT_FALSE(base::file_size(top / "a"));

    auto entries = base::list_folder(top);
    ASSERT_TRUE(entries) << entries.error().text();
    std::vector<std::pair<std::string, bool>> seen;
    for (const auto& entry : *entries)
        seen.emplace_back(entry.path.filename().utf8(), entry.regular_file);
    // The order of a listing is up to the file system, so the names are sorted first. The folder b
    // inside a must not appear, as only direct children are listed.
    std::ranges::sort(seen);
    const std::vector<std::pair<std::string, bool>> expected{
        {"a", false}, {"first.msi", true}, {"second.txt", true}};
    EXPECT_EQ(seen, expected);
    // Entries carry the path they were listed under, not only their name.
    EXPECT_EQ((*entries)[0].path.parent_path(), top);

    // A rename replaces what is there.
    ASSERT_TRUE(base::rename_file(top / "first.msi", top / "second.txt"));
    EXPECT_EQ(base::read_file(top / "second.txt"), "12345");
    EXPECT_FALSE(base::is_regular_file(top / "first.msi"));
    // The rename above has already taken first.msi away, so there is nothing left to move.
    EXPECT_FALSE(base::rename_file(top / "first.msi", top / "third"));

    ASSERT_TRUE(base::remove_all(top));
    EXPECT_FALSE(fs::exists(fs::path(top)));
    EXPECT_TRUE(base::remove_all(top)) << "a missing path is success";
    EXPECT_FALSE(base::list_folder(top));
    write(Path(dir.path()) / "file", "x");
    EXPECT_FALSE(base::create_folders(Path(dir.path()) / "file" / "below")) << "a file is in the way";
}

TEST(FileSystem, RemovingAFolderLeavesWhatItsLinksPointTo)
{
    const velquora::test::ScratchDir dir;
    const Path kept = Path(dir.path()) / "kept";
    ASSERT_TRUE(base::create_folders(kept));
    write(kept / "precious", "x");
    const Path doomed = Path(dir.path()) / "doomed";
    ASSERT_TRUE(base::create_folders(doomed));
    std::error_code error;
    // Making links can need special rights, on Windows for example. The error_code form lets the
    // test be skipped then, where the other form would throw.
    fs::create_directory_symlink(fs::path(kept), fs::path(doomed / "link"), error);
    if (error)
        GTEST_SKIP() << "no folder links here: " << error.message();
    // Has to remove the link itself and not go through it, or the file in kept would be lost.
    ASSERT_TRUE(base::remove_all(doomed));
    EXPECT_FALSE(fs::exists(fs::path(doomed)));
    EXPECT_EQ(base::read_file(kept / "precious"), "x");
}

TEST(FileSystem, CurrentTempAndCanonicalFoldersAreTheSystems)
{
    EXPECT_EQ(base::current_folder(), Path(fs::current_path()));
    const auto temp = base::temp_folder();
    ASSERT_TRUE(temp) << temp.error().text();
    // Without the separator that GetTempPathW ends it with.
    EXPECT_EQ(fs::path(*temp / ""), fs::temp_directory_path() / "");
    // The comparison above adds a separator to both sides and so cannot tell whether temp already
    // ended with one; this line can for the backslash.
    EXPECT_NE(temp->utf8().back(), '\\');

    const velquora::test::ScratchDir dir;
    const Path folder = Path(dir.path()) / unusual;
    ASSERT_TRUE(base::create_folders(folder / "inner"));
    // Going into inner, back out and staying there leads to folder itself, so both kinds of dot
    // step must be resolved.
    const auto resolved = base::canonical(folder / "inner" / ".." / ".");
    ASSERT_TRUE(resolved) << resolved.error().text();
    // Compared with the canonical form of folder, because the scratch folder may itself be reached
    // through a link.
    EXPECT_EQ(*resolved, Path(fs::canonical(fs::path(folder))));
    EXPECT_FALSE(base::canonical(folder / "missing"));
}

}  // namespace
