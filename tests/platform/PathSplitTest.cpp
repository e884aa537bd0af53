/*
 * Checks that fnsplit breaks a path into drive, folder, name and extension, and that fnmerge joins
 * them back. Each table row is split and then merged again, and the merge must give back exactly
 * the original path.
 */
#include "platform/PathSplit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SplitCase {
    std::string path, dir, name, ext;
};

TEST(PathSplitTest, SplitsAtTheLastSeparatorAndTheLastDotOfTheName) {
    // The folder ends at the last '/' and the extension starts at the last dot of the name, so
    // "/a.b/c" has no extension and ".gitignore" is all extension with an empty name.
    const SplitCase cases[] = {
        {"/src/*.*", "/src/", "*", ".*"},
        {"src/*.*", "src/", "*", ".*"},
        {"*.*", "", "*", ".*"},
        {"/*.*", "/", "*", ".*"},
        {"/a.b/c", "/a.b/", "c", ""},
        {"/a/x.y.c", "/a/", "x.y", ".c"},
        {"/a/.gitignore", "/a/", "", ".gitignore"},
        {"/a/", "/a/", "", ""},
        {"", "", "", ""},
    };
    for (const SplitCase& c : cases) {
        // The drive starts non-empty to show that fnsplit clears it for these paths.
        std::string drive = "junk", dir, name, ext;
        fnsplit(c.path, drive, dir, name, ext);
        EXPECT_EQ(drive, "") << c.path;
        EXPECT_EQ(dir, c.dir) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(ext, c.ext) << c.path;
        EXPECT_EQ(fnmerge(drive, dir, name, ext), c.path) << c.path;
    }
}

// fnmerge adds a '/' only after a non-empty folder that lacks one.
TEST(PathSplitTest, MergeAddsTheSeparatorAfterAFolderWithoutOne) {
    EXPECT_EQ(fnmerge("", "/src/lib", "*", ".*"), "/src/lib/*.*");
    EXPECT_EQ(fnmerge("", "lib", "*", ".*"), "lib/*.*");
    EXPECT_EQ(fnmerge("", "", "a", ".c"), "a.c");
}

}  // namespace
