/*
 * Checks ReadDirectory, which takes a path whose last part is a shell-style pattern. It fills a
 * DirListing with entries carrying name, kind, inode and device, plus the listed folder's own
 * inode and device. Each test works in a fresh mkdtemp folder, and List turns a listing into a
 * name-keyed map, failing the test on a duplicate name. The tests cover which entries appear and
 * how they are classified, wildcard filtering, failure for missing folders, and the follow-links
 * flag.
 */
#include "platform/DirSearch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

class DirSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a
        // literal.
        char name[] = "/tmp/velmarin-dirsearch-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir_ = name;
    }
    void TearDown() override {
        ::chmod(dir_.c_str(), 0700);
        std::filesystem::remove_all(dir_);
    }

    void Touch(const std::string& name) { std::ofstream(dir_ + "/" + name) << "x"; }

    std::map<std::string, DirEntry> List(const std::string& pattern) {
        DirListing listing;
        EXPECT_TRUE(ReadDirectory(pattern, listing));
        std::map<std::string, DirEntry> byName;
        for (const DirEntry& entry : listing.entries) {
            // emplace reports false for a name already present, which flags a listing that repeats
            // an entry.
            EXPECT_TRUE(byName.emplace(entry.name, entry).second) << entry.name;
        }
        return byName;
    }

    std::string dir_;
};

TEST_F(DirSearchTest, StarDotStarReturnsEveryEntryOfEveryKind) {
    Touch("a.c");
    Touch("Makefile");
    Touch(".gitignore");
    ASSERT_EQ(::mkdir((dir_ + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir_ + "/.hidden").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("sub", (dir_ + "/dirlink").c_str()), 0);
    ASSERT_EQ(::symlink("a.c", (dir_ + "/filelink.c").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (dir_ + "/broken.c").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0644), 0);

    // Both patterns must give the same set: "*.*" also matches names without a dot, such as
    // Makefile and fifo, and it includes . and ..
    for (const char* filePart : {"*.*", "*"}) {
        const auto entries = List(dir_ + "/" + filePart);
        using Kind = DirEntry::Kind;
        // A link to a folder is DirectoryLink, while a link to a file, a broken link and a fifo
        // all count as File.
        const std::map<std::string, Kind> expected = {
            {".", Kind::Directory},       {"..", Kind::Directory},
            {"a.c", Kind::File},          {"Makefile", Kind::File},
            {".gitignore", Kind::File},   {"sub", Kind::Directory},
            {".hidden", Kind::Directory}, {"dirlink", Kind::DirectoryLink},
            {"filelink.c", Kind::File},   {"broken.c", Kind::File},
            {"fifo", Kind::File},
        };
        ASSERT_EQ(entries.size(), expected.size()) << filePart;
        for (const auto& [name, kind] : expected) {
            ASSERT_TRUE(entries.count(name)) << name;
            EXPECT_EQ(entries.at(name).kind, kind) << name;
        }
        struct stat sub {};
        ASSERT_EQ(::stat((dir_ + "/sub").c_str(), &sub), 0);
        // The inode and device of sub must match stat on sub itself.
        EXPECT_EQ(entries.at("sub").inode, sub.st_ino);
        EXPECT_EQ(entries.at("sub").device, sub.st_dev);
    }
}

TEST_F(DirSearchTest, OtherFilePartsFilterLikeShellWildcards) {
    Touch("a.c");
    Touch("b.cpp");
    Touch("Makefile");
    // "*.c" matches a.c but not b.cpp, Makefile, . or .., so exactly one entry remains.
    const auto entries = List(dir_ + "/*.c");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries.count("a.c"));
}

TEST_F(DirSearchTest, ReportsTheListedFoldersOwnIdentity) {
    DirListing listing;
    ASSERT_TRUE(ReadDirectory(dir_ + "/*.*", listing));
    struct stat self {};
    ASSERT_EQ(::stat(dir_.c_str(), &self), 0);
    // The listing's own inode and device belong to the searched folder, not to any entry.
    EXPECT_EQ(listing.inode, self.st_ino);
    EXPECT_EQ(listing.device, self.st_dev);
}

TEST_F(DirSearchTest, FailsForAMissingFolderAndForALinkWhenLinksAreNotFollowed) {
    DirListing listing;
    EXPECT_FALSE(ReadDirectory(dir_ + "/missing/*.*", listing));
    // A failed call leaves errno set to the cause, here ENOENT.
    EXPECT_EQ(errno, ENOENT);

    ASSERT_EQ(::mkdir((dir_ + "/real").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("real", (dir_ + "/link").c_str()), 0);
    // With the third argument true, a folder reached through a symbolic link is listed; with
    // false, the same path fails.
    EXPECT_TRUE(ReadDirectory(dir_ + "/link/*.*", listing, true));
    EXPECT_FALSE(ReadDirectory(dir_ + "/link/*.*", listing, false));
}

}  // namespace
