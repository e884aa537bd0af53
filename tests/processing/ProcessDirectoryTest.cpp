/*
 * Tests the directory walk. WalkDirectory calls a visitor for each file matched by each ticked
 * mask and returns WalkStats counts; ProcessDirectory walks and processes files, and its log lines
 * are read back through the fixture's TakeLog. The tests cover depth-first order, mask matching,
 * masks read again for each file, the enter hook, folder links and bind mounts, unreadable folders
 * and vanished files, passing over the tool's own temporary files, path-length limits and
 * file-handle use in deep trees. Tests that need root to run a part as another user, or that need
 * bind mounts, skip themselves when these are not available.
 */
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TempTree.h"
#include "processing/Processing.h"
#include "processing/Utils.h"

namespace {

using Lines = std::vector<std::string>;
using Set = std::multiset<std::string>;

// The path a log line of the walk or of ProcessFile is about.
std::string PathOf(const std::string& line) {
    // The three prefixes are the kinds of line the walk writes, and every log line ends in a
    // newline.
    for (const std::string prefix :
         {"Process directory: ", "    Process: ", "Skipped directory link "}) {
        if (line.rfind(prefix, 0) == 0) {
            // The extra -1 drops the trailing newline.
            std::string path = line.substr(prefix.size(), line.size() - prefix.size() - 1);
            if (prefix == "Process directory: ") {
                path.resize(path.size() - 4);  // "/*.*"
            }
            return path;
        }
    }
    // A line of any other kind is returned whole.
    return line;
}

// A multiset keeps duplicates, so a file processed twice is seen twice.
Set LinesStartingWith(const Lines& lines, const std::string& prefix) {
    Set found;
    for (const std::string& line : lines) {
        if (line.rfind(prefix, 0) == 0) {
            found.insert(line);
        }
    }
    return found;
}

class ProcessDirectoryTest : public TempTree {
  protected:
    // Records each visited path in call order; the stats are copied out only when the caller asks
    // for them.
    Lines Visits(const std::string& pattern, WalkStats* stats = nullptr) {
        Lines visited;
        const WalkStats seen = WalkDirectory(
            pattern, options_, [&](const std::string& path) { visited.push_back(path); });
        if (stats != nullptr) {
            *stats = seen;
        }
        return visited;
    }
    // Ticks exactly those masks of options_ whose text is in the list and unticks all others;
    // names not among the masks are ignored, and an empty list unticks every mask.
    void TickOnly(std::initializer_list<const char*> masks) {
        for (auto& [mask, ticked] : options_.masks) {
            ticked = std::find_if(masks.begin(), masks.end(),
                                  [&](const char* m) { return mask == m; }) != masks.end();
        }
    }
    TestOptions options_;
};

// The folder goes between the pattern's folder part and its file part, with one '/' added; spaces
// and dots in names are kept as they are.
TEST(AddDirToPathTest, PutsTheFolderBeforeTheFileNamePart) {
    EXPECT_EQ(AddDirToPath("/src/*.*", "lib"), "/src/lib/*.*");
    EXPECT_EQ(AddDirToPath("src/*.*", "lib"), "src/lib/*.*");
    EXPECT_EQ(AddDirToPath("/*.*", "usr"), "/usr/*.*");
    EXPECT_EQ(AddDirToPath("*.*", "lib"), "lib/*.*");
    EXPECT_EQ(AddDirToPath("/a b/*.*", "c.d"), "/a b/c.d/*.*");
}

// Matching is case-sensitive and byte by byte: '*' matches any run of bytes, including none, and
// '?' matches exactly one byte, so the single 0xE9 byte matches '?'. "*.*" needs a dot somewhere,
// including a leading one. The last row has many stars and no match, and must still come out
// false.
TEST(MatchMaskTest, MatchesByteForByteWithStarAndQuestionMark) {
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    };
    const Case cases[] = {
        {"a.c", "*.*", true},
        {".gitignore", "*.*", true},
        {"Makefile", "*.*", false},
        {"a.", "*.*", true},
        {"a.c", "*.c", true},
        {"x.y.c", "*.c", true},
        {"MAIN.C", "*.c", false},
        {"a.cpp", "*.c", false},
        {"a.hpp", "*.h", false},
        {"a.h", "*.hpp", false},
        {"a", "a*", true},
        {"a", "a**", false},
        {"", "*", true},
        {"", "", true},
        {"a", "", false},
        {"", "?", false},
        {"ab", "a?", true},
        {"abc", "a?", false},
        {"a.c", "a?c", true},
        {"abc", "*b*", true},
        {"abc", "*x*", false},
        {"\xe9.c", "?.c", true},
        {"a*b", "a*b", true},
        {"ab", "**b", true},
        {"a.c", "*", true},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*a*c", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
    }
}

// The expected set leaves out Makefile, .gitignore and d.txt, which the default ticked masks of
// TestOptions do not select. Hidden files and folders are still walked.
TEST_F(ProcessDirectoryTest, WalksDepthFirstVisitingHiddenFilesAndFolders) {
    for (const char* file :
         {"a.c", "z.cpp", "Makefile", ".gitignore", ".hidden.h", "sub/b.c", "sub/deeper/c.h",
          "sub/deeper/d.txt", "sub/e.hpp", ".dot/f.c", "g/h.c"}) {
        Write(file, "int x;\n");
    }
    ProcessDirectory(Pattern(), options_);
    const Lines lines = TakeLog();

    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Process directory: " + Pattern() + "\n");
    Set directories, files;
    for (const char* dir : {"sub", "sub/deeper", ".dot", "g"}) {
        directories.insert("Process directory: " + Pattern(dir) + "\n");
    }
    directories.insert("Process directory: " + Pattern() + "\n");
    for (const char* file : {"a.c", "z.cpp", ".hidden.h", "sub/b.c", "sub/deeper/c.h", "sub/e.hpp",
                             ".dot/f.c", "g/h.c"}) {
        files.insert("    Process: " + Path(file) + "\n");
    }
    EXPECT_EQ(LinesStartingWith(lines, "Process directory: "), directories);
    EXPECT_EQ(LinesStartingWith(lines, "    Process: "), files);
    // Only folder and file lines may appear; any other logged line would break this count.
    EXPECT_EQ(lines.size(), directories.size() + files.size());

    // Depth first: the lines about a folder's contents form one block right
    // after the folder's own line.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("Process directory: ", 0) != 0) {
            continue;
        }
        // For each folder line, the block after it runs while the following paths lie inside that
        // folder; once the block ends, no later line may be inside it again.
        const std::string inside = PathOf(lines[i]) + "/";
        size_t end = i + 1;
        while (end < lines.size() && PathOf(lines[end]).rfind(inside, 0) == 0) {
            ++end;
        }
        for (size_t j = end; j < lines.size(); ++j) {
            EXPECT_NE(PathOf(lines[j]).rfind(inside, 0), 0u)
                << lines[j] << " comes after the walk left " << inside;
        }
    }
}

// files counts every file seen (5), matches only the visited ones (3), and directories counts only
// the start folder.
TEST_F(ProcessDirectoryTest, StarDotStarMatchesOnlyNamesWithADot) {
    for (const char* file : {"a.c", "Makefile", ".gitignore", "x.y.c", "README"}) {
        Write(file, "x\n");
    }
    TickOnly({"*.*"});
    WalkStats stats;
    const Lines visited = Visits(Pattern(), &stats);
    EXPECT_EQ(Set(visited.begin(), visited.end()),
              (Set{Path("a.c"), Path(".gitignore"), Path("x.y.c")}));
    EXPECT_EQ(stats.files, 5u);
    EXPECT_EQ(stats.matches, 3u);
    EXPECT_EQ(stats.directories, 1u);
}

// Each ticked mask is tried on its own, so a.c, matched by both "*.*" and "*.c", is processed
// twice, while b.h is processed once.
TEST_F(ProcessDirectoryTest, FileMatchedByTwoTickedMasksIsProcessedTwice) {
    Write("a.c", "int a;\n");
    Write("b.h", "int b;\n");
    TickOnly({"*.*", "*.c"});
    ProcessDirectory(Pattern(), options_);
    const Lines lines = TakeLog();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "    Process: " + Path("a.c") + "\n"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "    Process: " + Path("b.h") + "\n"), 1);
}

// The visitor unticks every mask after its first call, and the other .c file is then not visited;
// this shows the masks are checked at each file and not copied when the walk starts.
TEST_F(ProcessDirectoryTest, MasksAreReadAfreshForEveryFile) {
    Write("a.c", "x\n");
    Write("b.c", "x\n");
    TickOnly({"*.c"});
    int visits = 0;
    WalkDirectory(Pattern(), options_, [&](const std::string&) {
        ++visits;
        TickOnly({});
    });
    EXPECT_EQ(visits, 1);
}

// The hook runs once per folder with that folder's pattern and the counts so far; at the start
// folder no file has been counted yet.
TEST_F(ProcessDirectoryTest, EnterHookSeesEveryFolderWithTheCountsSoFar) {
    Write("a.c", "x\n");
    Write("sub/b.c", "x\n");
    Write("sub/c.txt", "x\n");
    std::vector<std::pair<std::string, std::uint64_t>> entered;
    const WalkStats total = WalkDirectory(
        Pattern(), options_, [](const std::string&) {},
        [&](const std::string& pattern, const WalkStats& soFar) {
            entered.emplace_back(pattern, soFar.files);
        });
    ASSERT_EQ(entered.size(), 2u);
    EXPECT_EQ(entered[0], std::make_pair(Pattern(), std::uint64_t{0}));
    EXPECT_EQ(entered[1].first, Pattern("sub"));
    // a.c may come before or after sub in the listing.
    EXPECT_LE(entered[1].second, 1u);
    // The returned total counts all three files, in both folders, whether matched or not.
    EXPECT_EQ(total.files, 3u);
}

// Links to folders are logged as skipped and never entered, whether they point to the parent (a
// loop), to a folder outside, or to "/", so outside/secret.c is never processed.
TEST_F(ProcessDirectoryTest, DirectoryLinksAreNotFollowedEvenWhenTheyLoop) {
    Write("proj/a.c", "x\n");
    Write("outside/secret.c", "x\n");
    ASSERT_EQ(::symlink("..", Path("proj/up").c_str()), 0);
    ASSERT_EQ(::symlink(Path("outside").c_str(), Path("proj/out").c_str()), 0);
    ASSERT_EQ(::symlink("/", Path("proj/root").c_str()), 0);
    ProcessDirectory(Pattern("proj"), options_);
    const Lines lines = TakeLog();
    EXPECT_EQ(Set(lines.begin(), lines.end()),
              (Set{"Process directory: " + Pattern("proj") + "\n",
                   "    Process: " + Path("proj/a.c") + "\n",
                   "Skipped directory link " + Path("proj/up") + "\n",
                   "Skipped directory link " + Path("proj/out") + "\n",
                   "Skipped directory link " + Path("proj/root") + "\n"}));
}

// Only links met during the walk are skipped; the start pattern may itself go through a link, and
// visited paths keep the link's name.
TEST_F(ProcessDirectoryTest, StartFolderGivenThroughALinkIsWalked) {
    Write("real/a.c", "x\n");
    ASSERT_EQ(::symlink("real", Path("link").c_str()), 0);
    EXPECT_EQ(Visits(Pattern("link")), Lines{Path("link/a.c")});
}

// Binding proj onto proj/sub/loop makes a loop without any symlink. The mount point is the same
// folder as proj, so the walk neither logs nor enters it, and a.c is visited once.
TEST_F(ProcessDirectoryTest, FolderBoundInsideItselfIsWalkedOnce) {
    Write("proj/a.c", "x\n");
    MkDir("proj/sub/loop");
    if (::mount(Path("proj").c_str(), Path("proj/sub/loop").c_str(), nullptr, MS_BIND, nullptr) !=
        0) {
        GTEST_SKIP() << "bind mounts are not allowed here";
    }
    const Lines visited = Visits(Pattern("proj"));
    ::umount2(Path("proj/sub/loop").c_str(), MNT_DETACH);
    EXPECT_EQ(visited, Lines{Path("proj/a.c")});
    EXPECT_EQ(TakeLog(), (Lines{"Process directory: " + Pattern("proj") + "\n",
                                "Process directory: " + Pattern("proj/sub") + "\n"}));
}

// A missing start folder still logs its own line and nothing else, not even a failure line.
TEST_F(ProcessDirectoryTest, MissingProjectFolderLogsOnlyItsOwnLine) {
    ProcessDirectory(Pattern("missing"), options_);
    EXPECT_EQ(TakeLog(), Lines{"Process directory: " + Pattern("missing") + "\n"});
}

// Permission bits do not stop root, so the walk runs as another user; the locked folder is still
// logged but nothing in it is, and the open folder is walked as usual.
TEST_F(ProcessDirectoryTest, UnreadableFolderIsPassedOverAndTheWalkGoesOn) {
    if (!CanSwitchUser()) {
        GTEST_SKIP() << "needs root to run a part as another user";
    }
    Write("locked/a.c", "x\n");
    Write("open/b.c", "x\n");
    ::chmod(Path("locked").c_str(), 0);
    ::chmod(Path("open").c_str(), 0777);
    const Lines lines = RunAsNobody([&] { ProcessDirectory(Pattern(), options_); });
    EXPECT_EQ(Set(lines.begin(), lines.end()),
              (Set{"Process directory: " + Pattern() + "\n",
                   "Process directory: " + Pattern("locked") + "\n",
                   "Process directory: " + Pattern("open") + "\n",
                   "    Process: " + Path("open/b.c") + "\n"}));
}

// The visitor deletes gone.c just before ProcessFile loads it. The load failure is logged, and
// kept.c is still processed, losing its comment because removeAll is set.
TEST_F(ProcessDirectoryTest, FileRemovedOrMadeUnreadableBetweenWalkAndLoadFailsToLoad) {
    Write("gone.c", "int a; // x\n");
    Write("kept.c", "int a; // x\n");
    options_.removeAll = true;
    WalkDirectory(Pattern(), options_, [&](const std::string& path) {
        if (path == Path("gone.c")) {
            ::unlink(path.c_str());
        }
        ProcessFile(path, options_);
    });
    const Lines lines = TakeLog();
    EXPECT_EQ(LinesStartingWith(lines, "Failed"),
              Set{"Failed to load data from " + Path("gone.c") + " file\n"});
    EXPECT_EQ(Read("kept.c"), "int a; \n");

    if (!CanSwitchUser()) {
        return;
    }
    // Made unreadable by its owner between the walk and the load.
    Write("locked.c", "int a; // x\n");
    ASSERT_EQ(::chown(Path("locked.c").c_str(), 65534, 65534), 0);
    // Inside the visitor, locked.c loses all permission bits just before ProcessFile, so its load
    // fails and the file stays as written.
    const Lines locked = RunAsNobody([&] {
        WalkDirectory(Pattern(), options_, [&](const std::string& path) {
            if (path == Path("locked.c") && ::chmod(path.c_str(), 0) != 0) {
                ::_exit(1);
            }
            ProcessFile(path, options_);
        });
    });
    EXPECT_EQ(LinesStartingWith(locked, "Failed"),
              Set{"Failed to load data from " + Path("locked.c") + " file\n"});
    EXPECT_EQ(Read("locked.c"), "int a; // x\n");
}

// A hidden file named as a dot, the name of a file beside it, a dot and a suffix is neither
// visited nor counted.
TEST_F(ProcessDirectoryTest, OwnTemporaryFilesAreNotLookedAt) {
    Write("a.c", "x\n");
    Write(".a.c.Xy12Zw", "x\n");
    TickOnly({"*.*"});
    WalkStats stats;
    EXPECT_EQ(Visits(Pattern(), &stats), Lines{Path("a.c")});
    EXPECT_EQ(stats.files, 1u);
}

// Without the matching file beside it, the same shape of name is an ordinary hidden file, visited
// and counted.
TEST_F(ProcessDirectoryTest, HiddenFileShapedLikeATemporaryFileIsNotPassedOver) {
    Write(".config.backup", "x\n");
    Write(".a.c.Xy12Zw", "x\n");  // no a.c beside it: not one of ours
    TickOnly({"*.*"});
    WalkStats stats;
    const Lines visits = Visits(Pattern(), &stats);
    EXPECT_EQ(Set(visits.begin(), visits.end()),
              (Set{Path(".config.backup"), Path(".a.c.Xy12Zw")}));
    EXPECT_EQ(stats.files, 2u);
}

// The read-only a/ro.c fails to save and keeps its text, while the other files in a and in b are
// still processed.
TEST_F(ProcessDirectoryTest, FailedFileDoesNotStopTheWalk) {
    Write("a/ro.c", "int a; // x\n");
    Write("a/rw.c", "int a; // x\n");
    Write("b/rw.c", "int b; // y\n");
    ::chmod(Path("a/ro.c").c_str(), 0444);
    options_.removeAll = true;
    ProcessDirectory(Pattern(), options_);
    EXPECT_EQ(Read("a/ro.c"), "int a; // x\n");
    EXPECT_EQ(Read("a/rw.c"), "int a; \n");
    EXPECT_EQ(Read("b/rw.c"), "int b; \n");
    EXPECT_EQ(LinesStartingWith(TakeLog(), "Failed"),
              Set{"Failed to save " + Path("a/ro.c") + "\n"});
}

// Checked through the visits and the count of folders listed: the logger cuts
// messages this long.
TEST_F(ProcessDirectoryTest, SubfolderIsEnteredOnlyWhilePatternAndNameStayBelowPathMax) {
    std::string relative;
    std::string pattern = Pattern();
    std::uint64_t levels = 0;
    const std::string longName(200, 'd');
    // Adds 200-byte folder levels while more than 250 bytes remain below PATH_MAX, which leaves
    // room for the two test names at the deepest level.
    while (PATH_MAX - pattern.size() > 250) {
        relative += (relative.empty() ? "" : "/") + longName;
        pattern = Pattern(relative);
        ++levels;
    }
    // fits makes the pattern length plus the name exactly PATH_MAX - 1, and tooLong reaches
    // PATH_MAX. For example, with a 3900-byte pattern and a PATH_MAX of 4096, fits is 195 bytes
    // and tooLong 196.
    const std::string fits(PATH_MAX - 1 - pattern.size(), 'f');
    const std::string tooLong(PATH_MAX - pattern.size(), 't');
    // The longest name that still fits in a path there.
    Write(relative + "/" + fits + "/x", "x\n");
    MkDir(relative + "/" + tooLong);

    // A single "*" mask is ticked so that x, which has no dot, is matched.
    options_.masks = {{"*", true}};
    WalkStats stats;
    EXPECT_EQ(Visits(Pattern(), &stats), Lines{Path(relative + "/" + fits + "/x")});
    // The folders counted are the start folder, each long-named level and the fits folder; the
    // tooLong folder is not entered.
    EXPECT_EQ(stats.directories, levels + 2);
}

// 200 nested folders are walked in a child process limited to 16 open files, so the walk cannot
// keep a handle open for every level it is inside.
TEST_F(ProcessDirectoryTest, DeepTreeDoesNotRunOutOfFileHandles) {
    std::string relative = "d";
    for (int level = 1; level < 200; ++level) {
        relative += "/d";
    }
    Write(relative + "/bottom.c", "x\n");
    const Lines lines = RunInChild([&] {
        const rlimit few = {16, 16};
        if (::setrlimit(RLIMIT_NOFILE, &few) != 0) {
            ::_exit(5);
        }
        const Lines visited = Visits(Pattern());
        if (visited != Lines{Path(relative + "/bottom.c")}) {
            ::_exit(1);
        }
    });
    // The start folder plus the 200 nested folders give 201 folder lines.
    EXPECT_EQ(lines.size(), 201u);
}

}  // namespace
