/*
 * Exercises ReplaceFileContents. The tests observe, through inodes, link counts and temporary
 * names, that it saves new contents by writing a hidden temporary file beside the target and
 * putting that file in the target's place. Each test gets its own mkdtemp folder. TearDown clears
 * the write hook, lifts chattr flags recorded in immutable_, and detaches tmpfs mounts in reverse
 * order before deleting the folder, since immutable files and mount points would block remove_all.
 * SetReplaceWriteHook runs a callback with the temporary path during a save; tests use it to
 * change the target midway, learn the temporary name or stop a forked child. ReadFileStamp fills a
 * FileStamp, which a request can name as the version it expects.
 */
#include "platform/FileReplace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>
#include "support/FileBytes.h"

namespace fs = std::filesystem;

namespace {

// Uses stat, so links are followed. On failure the test is marked failed and a zeroed struct is
// returned.
struct stat Stat(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st;
}

// Runs a shell command; true when it exited with 0.
bool RunShell(const std::string& command) {
    // Output is discarded. The result is true only when the shell ran and exited with 0.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Output(const std::string& command) {
    std::string out;
    // Collects the command's standard output; if popen fails, the result is empty.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
            out += buffer;
        }
        pclose(pipe);
    }
    return out;
}

// The value of one extended attribute; `present` false when the file has none.
std::string Attribute(const std::string& path, const char* name, bool& present) {
    char buffer[4096];
    // lgetxattr reads the attribute of a link itself rather than its target. A value longer than
    // 4096 bytes also fails and is reported as absent.
    const ssize_t size = lgetxattr(path.c_str(), name, buffer, sizeof buffer);
    present = size >= 0;
    return present ? std::string(buffer, static_cast<size_t>(size)) : std::string();
}

class FileReplaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/velmarin-replace-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        path_ = dir_ + "/source.cpp";
    }

    void TearDown() override {
        SetReplaceWriteHook(nullptr);
        for (const std::string& path : immutable_) {
            // Immutable or append-only files cannot be deleted, so their flags are lifted before
            // remove_all.
            RunShell("chattr -i -a '" + path + "'");
        }
        for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) {
            // Mounts are detached in reverse order, so nested mounts go first, and MNT_DETACH
            // works even while the mount is busy.
            umount2(it->c_str(), MNT_DETACH);
        }
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing inside TearDown.
        fs::remove_all(dir_, ignored);
    }

    // Names in `folder` that are temporary files of ours.
    static std::vector<std::string> Temporaries(const std::string& folder) {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (IsTemporaryFileName(name)) {
                found.push_back(name);
            }
        }
        return found;
    }

    // Mounts a tmpfs of `size` on a new folder; empty when mounting is not allowed.
    std::string MountSmallFileSystem(const char* size) {
        const std::string point = dir_ + "/small";
        if (mkdir(point.c_str(), 0755) != 0 ||
            mount("tmpfs", point.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) != 0) {
            return {};
        }
        mounts_.push_back(point);
        return point;
    }

    std::string dir_;
    std::string path_;
    std::vector<std::string> immutable_;
    std::vector<std::string> mounts_;
};

TEST_F(FileReplaceTest, ContentsAreReplacedWithNoTemporaryFileLeft) {
    // 3 << 20 gives 3 MiB plus "end", large enough to need several writes. The explicit length 10
    // keeps the embedded NUL and all ten bytes through the final "tail".
    const struct {
        const char* name;
        std::string old;
        std::string replacement;
    } cases[] = {
        {"shorter", "int a; // one\nint b; // two\n", "int a;\nint b;\n"},
        {"longer", "x", std::string(10000, 'y')},
        {"to empty", "int a;\n", ""},
        {"from empty", "", "int a;\n"},
        {"several megabytes, more than one write", std::string(100, 'o'),
         std::string(3 << 20, 'n') + "end"},
        {"bytes of every value", "old", std::string("\0\r\n\xff\x80 tail", 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(path_, c.old);
        const ReplaceResult result = ReplaceFileContents(path_, c.replacement);
        EXPECT_EQ(result.status, ReplaceStatus::Saved);
        EXPECT_EQ(ReadAll(path_), c.replacement);
        // After every save, including the empty and binary cases, no temporary file may remain in
        // the folder.
        EXPECT_TRUE(Temporaries(dir_).empty());
    }
    // FlushReplacedFiles must report success after all the saves.
    EXPECT_TRUE(FlushReplacedFiles());
}

TEST_F(FileReplaceTest, SymbolicLinkIsFollowedAndStaysALink) {
    ASSERT_EQ(mkdir((dir_ + "/real").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir_ + "/links").c_str(), 0755), 0);
    const std::string target = dir_ + "/real/file.h";
    WriteAll(target, "old");
    // A relative link to a second link, which points at the file.
    ASSERT_EQ(symlink("../real/file.h", (dir_ + "/links/first.h").c_str()), 0);
    ASSERT_EQ(symlink("first.h", (dir_ + "/links/second.h").c_str()), 0);

    EXPECT_EQ(ReplaceFileContents(dir_ + "/links/second.h", "new").status, ReplaceStatus::Saved);
    EXPECT_EQ(ReadAll(target), "new");
    EXPECT_TRUE(fs::is_symlink(dir_ + "/links/second.h"));
    EXPECT_TRUE(fs::is_symlink(dir_ + "/links/first.h"));
    // Only the final file is written; both links keep their exact target text.
    EXPECT_EQ(fs::read_symlink(dir_ + "/links/second.h"), "first.h");
    EXPECT_EQ(fs::read_symlink(dir_ + "/links/first.h"), "../real/file.h");
    EXPECT_TRUE(Temporaries(dir_ + "/links").empty());
    EXPECT_TRUE(Temporaries(dir_ + "/real").empty());
}

TEST_F(FileReplaceTest, DanglingLinkIsNotCreatedThrough) {
    ASSERT_EQ(symlink("missing.h", path_.c_str()), 0);
    ReplaceRequest request;
    request.createIfMissing = true;
    // Even with createIfMissing, a link to a missing name must not lead to a file being created at
    // the link's target.
    EXPECT_NE(ReplaceFileContents(path_, "new", request).status, ReplaceStatus::Saved);
    EXPECT_FALSE(fs::exists(dir_ + "/missing.h"));
    EXPECT_TRUE(fs::is_symlink(path_));
}

TEST_F(FileReplaceTest, HardLinkBecomesAFileOfItsOwn) {
    const std::string other = dir_ + "/other-name.cpp";
    WriteAll(path_, "old");
    ASSERT_EQ(link(path_.c_str(), other.c_str()), 0);

    EXPECT_EQ(ReplaceFileContents(path_, "new").status, ReplaceStatus::Saved);
    EXPECT_EQ(ReadAll(path_), "new");
    // The save gives path_ a new file, so the other name keeps the old data and each name ends
    // with one link.
    EXPECT_EQ(ReadAll(other), "old");
    EXPECT_EQ(Stat(path_).st_nlink, 1u);
    EXPECT_EQ(Stat(other).st_nlink, 1u);
}

TEST_F(FileReplaceTest, ModeOwnerAndGroupAreKept) {
    const bool root = geteuid() == 0;
    // The modes include write-only 0222, setgid 02755 and setuid 04711; ownership is changed to
    // 1234:5678 only when running as root.
    for (const mode_t mode : {0644, 0600, 0751, 0222, 02755, 04711}) {
        SCOPED_TRACE(mode);
        WriteAll(path_, "old");
        if (root) {
            ASSERT_EQ(chown(path_.c_str(), 1234, 5678), 0);
        }
        ASSERT_EQ(chmod(path_.c_str(), mode), 0);

        EXPECT_EQ(ReplaceFileContents(path_, "new").status, ReplaceStatus::Saved);
        const struct stat st = Stat(path_);
        // Masking with 07777 drops the file-type bits and compares only permissions and the
        // special bits.
        EXPECT_EQ(st.st_mode & 07777, mode);
        if (root) {
            EXPECT_EQ(st.st_uid, 1234u);
            EXPECT_EQ(st.st_gid, 5678u);
        }
        EXPECT_EQ(ReadAll(path_), "new");
        unlink(path_.c_str());
    }
}

TEST_F(FileReplaceTest, ExtendedAttributesAndAclAreKept) {
    WriteAll(path_, "old");
    // The length 11 is the length of "checked out". File systems without user attributes skip the
    // test.
    if (setxattr(path_.c_str(), "user.velmarin.origin", "checked out", 11, 0) != 0) {
        GTEST_SKIP() << "the file system refuses user attributes: " << std::strerror(errno);
    }
    // A zero-length value must survive as present but empty, not vanish.
    ASSERT_EQ(setxattr(path_.c_str(), "user.empty", "", 0, 0), 0);
    // The named user and group entries make setfacl create system.posix_acl_access.
    ASSERT_TRUE(RunShell("setfacl -m u:65534:rw,g:65534:r '" + path_ + "'"));
    bool present = false;
    const std::string acl = Attribute(path_, "system.posix_acl_access", present);
    ASSERT_TRUE(present);
    const mode_t mode = Stat(path_).st_mode & 07777;

    EXPECT_EQ(ReplaceFileContents(path_, "new").status, ReplaceStatus::Saved);
    EXPECT_EQ(Attribute(path_, "user.velmarin.origin", present), "checked out");
    EXPECT_TRUE(present);
    EXPECT_EQ(Attribute(path_, "user.empty", present), "");
    EXPECT_TRUE(present);
    EXPECT_EQ(Attribute(path_, "system.posix_acl_access", present), acl);
    EXPECT_TRUE(present);
    EXPECT_EQ(Stat(path_).st_mode & 07777, mode);
    // Numeric ids make the entry appear as user:65534:rw-, whatever user name 65534 has.
    EXPECT_NE(Output("getfacl -cpn '" + path_ + "'").find("user:65534:rw-"), std::string::npos);
}

// The temporary file inherits a folder's default ACL; the old file had none.
TEST_F(FileReplaceTest, FileWithoutAclDoesNotGainTheFoldersDefaultAcl) {
    WriteAll(path_, "old");
    ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
    // The default ACL goes on the folder, so new files made there, such as the temporary, would
    // receive it.
    if (!RunShell("setfacl -d -m u:65534:rwx '" + dir_ + "'")) {
        GTEST_SKIP() << "the file system refuses ACLs";
    }
    bool present = true;
    Attribute(path_, "system.posix_acl_access", present);
    ASSERT_FALSE(present);

    EXPECT_EQ(ReplaceFileContents(path_, "new").status, ReplaceStatus::Saved);
    Attribute(path_, "system.posix_acl_access", present);
    // The saved file must not gain an access ACL, and its mode must stay 0640.
    EXPECT_FALSE(present);
    EXPECT_EQ(Stat(path_).st_mode & 07777, 0640u);
}

TEST_F(FileReplaceTest, TimesAreKeptToTheNanosecondOnRequest) {
    WriteAll(path_, "old");
    // Access time is 1000000000.123456789 and modify time is 1100000000.987654321, so any rounding
    // shows in the nanoseconds.
    const timespec times[2] = {{1000000000, 123456789}, {1100000000, 987654321}};
    ASSERT_EQ(utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
    FileStamp stamp;
    ASSERT_TRUE(ReadFileStamp(path_, stamp));

    ReplaceRequest request;
    request.expected = &stamp;
    // expected and keepTimes both point at the same stamp; timesSet reports whether those times
    // were applied.
    request.keepTimes = &stamp;
    const ReplaceResult result = ReplaceFileContents(path_, "new", request);
    EXPECT_EQ(result.status, ReplaceStatus::Saved);
    EXPECT_TRUE(result.timesSet);
    const struct stat st = Stat(path_);
    EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
    EXPECT_EQ(st.st_atim.tv_nsec, 123456789);
    EXPECT_EQ(st.st_mtim.tv_sec, 1100000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 987654321);

    // Without the request the new file has new times.
    EXPECT_EQ(ReplaceFileContents(path_, "newer").status, ReplaceStatus::Saved);
    // Without keepTimes, the modify time is the time of the save, later than 1100000000.
    EXPECT_GT(Stat(path_).st_mtim.tv_sec, 1100000000);
}

TEST_F(FileReplaceTest, ReadOnlyFileIsRefusedAndUntouchedEvenAsRoot) {
    // Root can open files with any of these modes for writing, so the refusal must come from the
    // permission bits themselves; this includes 0000.
    for (const mode_t mode : {0444, 0400, 0555, 0000}) {
        SCOPED_TRACE(mode);
        WriteAll(path_, "read-only // keep\n");
        ASSERT_EQ(chmod(path_.c_str(), mode), 0);
        const struct stat before = Stat(path_);

        EXPECT_EQ(ReplaceFileContents(path_, "changed").status, ReplaceStatus::Refused);
        EXPECT_EQ(ReadAll(path_), "read-only // keep\n");
        const struct stat after = Stat(path_);
        // An unchanged inode and mode show that nothing took the file's place.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_TRUE(Temporaries(dir_).empty());
        unlink(path_.c_str());
    }
}

TEST_F(FileReplaceTest, AnythingButARegularFileIsRefused) {
    const std::string folder = dir_ + "/folder.cpp";
    const std::string fifo = dir_ + "/pipe.cpp";
    const std::string folderLink = dir_ + "/link.cpp";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);  // opening it for reading would block
    ASSERT_EQ(symlink("folder.cpp", folderLink.c_str()), 0);
    // The folder, the fifo and the link to a folder are each refused, and each stays what it was.
    for (const std::string& path : {folder, fifo, folderLink}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ReplaceFileContents(path, "text").status, ReplaceStatus::Refused);
    }
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_symlink(folderLink));
    EXPECT_TRUE(Temporaries(dir_).empty());
}

TEST_F(FileReplaceTest, ImmutableAndAppendOnlyFilesAreRefused) {
    for (const char* flag : {"+i", "+a"}) {
        SCOPED_TRACE(flag);
        WriteAll(path_, "protected");
        if (!RunShell(std::string("chattr ") + flag + " '" + path_ + "'")) {
            // chattr needs privilege and file system support; without them the test is skipped.
            GTEST_SKIP() << "chattr is not permitted here";
        }
        // Recorded before the save, so TearDown lifts the flag even if an assertion ends the test
        // early.
        immutable_.push_back(path_);
        EXPECT_EQ(ReplaceFileContents(path_, "changed").status, ReplaceStatus::Refused);
        EXPECT_EQ(ReadAll(path_), "protected");
        EXPECT_TRUE(Temporaries(dir_).empty());
        ASSERT_TRUE(RunShell("chattr -i -a '" + path_ + "'"));
        unlink(path_.c_str());
    }
}

TEST_F(FileReplaceTest, DiskFullDuringTheSaveLeavesTheOldFileWhole) {
    const std::string small = MountSmallFileSystem("1m");
    if (small.empty()) {
        GTEST_SKIP() << "cannot mount a small file system here";
    }
    const std::string path = small + "/big.cpp";
    // 600 KiB of old data plus 600 KiB of new is 1228800 bytes, more than the 1048576-byte tmpfs.
    // The temporary therefore runs out of space while the old file still exists.
    const std::string old = std::string(600 * 1024, 'o') + "// the old end\n";
    WriteAll(path, old);

    const ReplaceResult result = ReplaceFileContents(path, std::string(600 * 1024, 'n'));
    EXPECT_EQ(result.status, ReplaceStatus::Failed);
    EXPECT_EQ(result.error, ENOSPC);
    EXPECT_EQ(ReadAll(path), old);
    EXPECT_TRUE(Temporaries(small).empty());
    // Exactly one entry, big.cpp, means the temporary file was removed after ENOSPC.
    EXPECT_EQ(std::distance(fs::directory_iterator(small), fs::directory_iterator()), 1);
}

TEST_F(FileReplaceTest, FileChangedSinceItWasReadIsNotOverwritten) {
    const struct {
        const char* name;
        void (*change)(const std::string& path);
    } cases[] = {
        {"grown", [](const std::string& path) { WriteAll(path, "other writer, longer"); }},
        {"same size, other time",
         [](const std::string& path) {
             WriteAll(path, "other");
             const timespec times[2] = {{2000000000, 1}, {2000000000, 1}};
             utimensat(AT_FDCWD, path.c_str(), times, 0);
         }},
        {"replaced by another file",
         [](const std::string& path) {
             WriteAll(path + ".new", "other");
             rename((path + ".new").c_str(), path.c_str());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(path_, "first");
        FileStamp stamp;
        ASSERT_TRUE(ReadFileStamp(path_, stamp));
        c.change(path_);
        const std::string theirs = ReadAll(path_);

        ReplaceRequest request;
        request.expected = &stamp;
        EXPECT_EQ(ReplaceFileContents(path_, "ours", request).status,
                  ReplaceStatus::ChangedMeanwhile);
        // The other writer's content must survive in full.
        EXPECT_EQ(ReadAll(path_), theirs);
        EXPECT_TRUE(Temporaries(dir_).empty());
    }
}

// The hooks here are captureless lambdas, so the path they act on is passed through this global.
std::string hookTarget;

TEST_F(FileReplaceTest, FileChangedWhileTheNewOneIsWrittenIsNotOverwritten) {
    WriteAll(path_, "first");
    hookTarget = path_;
    // Appending during the write must give ChangedMeanwhile, and the appended text must remain in
    // the file.
    SetReplaceWriteHook([](const char*) {
        std::ofstream out(hookTarget, std::ios::app);
        out << " and more";
    });
    EXPECT_EQ(ReplaceFileContents(path_, "ours").status, ReplaceStatus::ChangedMeanwhile);
    EXPECT_EQ(ReadAll(path_), "first and more");
    EXPECT_TRUE(Temporaries(dir_).empty());
}

TEST_F(FileReplaceTest, FileMadeReadOnlyWhileTheNewOneIsWrittenIsNotReplaced) {
    WriteAll(path_, "first");
    hookTarget = path_;
    // Only a result other than Saved is required; the old content and the absence of temporaries
    // are checked below.
    SetReplaceWriteHook([](const char*) { chmod(hookTarget.c_str(), 0444); });
    EXPECT_NE(ReplaceFileContents(path_, "ours").status, ReplaceStatus::Saved);
    EXPECT_EQ(ReadAll(path_), "first");
    EXPECT_TRUE(Temporaries(dir_).empty());
}

TEST_F(FileReplaceTest, MissingFileIsCreatedOnlyOnRequest) {
    // Under the default request, a missing file fails with ENOENT and nothing is created.
    const ReplaceResult missing = ReplaceFileContents(path_, "text");
    EXPECT_EQ(missing.status, ReplaceStatus::Failed);
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_FALSE(fs::exists(path_));

    ReplaceRequest request;
    request.createIfMissing = true;
    // Under umask 027 the created file ends up 0640; the previous mask is restored at once, so
    // later tests are unaffected.
    const mode_t previous = umask(027);
    EXPECT_EQ(ReplaceFileContents(path_, "text", request).status, ReplaceStatus::Saved);
    umask(previous);
    EXPECT_EQ(ReadAll(path_), "text");
    EXPECT_EQ(Stat(path_).st_mode & 07777, 0640u);
    EXPECT_TRUE(Temporaries(dir_).empty());
}

TEST_F(FileReplaceTest, FileCreatedByAnotherWriterMeanwhileIsNotOverwritten) {
    hookTarget = path_;
    // The target appears while the temporary is written. createIfMissing must not overwrite it, so
    // the other writer's content remains.
    SetReplaceWriteHook([](const char*) { WriteAll(hookTarget, "theirs"); });
    ReplaceRequest request;
    request.createIfMissing = true;
    EXPECT_EQ(ReplaceFileContents(path_, "ours", request).status, ReplaceStatus::ChangedMeanwhile);
    EXPECT_EQ(ReadAll(path_), "theirs");
    EXPECT_TRUE(Temporaries(dir_).empty());
}

TEST_F(FileReplaceTest, LongestFileNameCanBeReplaced) {
    // 251 + 4 = 255 characters. Adding a leading dot, another dot and six characters would exceed
    // 255, yet the temporary name must still pass IsTemporaryFileName.
    const std::string path = dir_ + "/" + std::string(251, 'n') + ".cpp";
    WriteAll(path, "old");
    std::string temporary;
    // Static, because the captureless hook can reach only static or global storage.
    static std::string* seen;
    seen = &temporary;
    SetReplaceWriteHook([](const char* name) { *seen = name; });

    EXPECT_EQ(ReplaceFileContents(path, "new").status, ReplaceStatus::Saved);
    EXPECT_EQ(ReadAll(path), "new");
    EXPECT_TRUE(IsTemporaryFileName(fs::path(temporary).filename().string())) << temporary;
    EXPECT_TRUE(Temporaries(dir_).empty());
}

TEST_F(FileReplaceTest, TemporaryFileIsInTheSameFolderWithAHiddenName) {
    WriteAll(path_, "old");
    static std::string seen;
    SetReplaceWriteHook([](const char* name) { seen = name; });
    EXPECT_EQ(ReplaceFileContents(path_, "new").status, ReplaceStatus::Saved);
    EXPECT_EQ(fs::path(seen).parent_path(), fs::path(dir_));
    const std::string name = fs::path(seen).filename().string();
    // rfind at position 0 returning 0 means the name starts with ".source.cpp.".
    EXPECT_EQ(name.rfind(".source.cpp.", 0), 0u) << name;
    EXPECT_TRUE(IsTemporaryFileName(name));
}

TEST(TemporaryFileNameTest, RecognisesOnlyOurPattern) {
    const struct {
        const char* name;
        bool expected;
    } cases[] = {
        {".main.cpp.Ab12Cd", true},   {".x.AAAAAA", true},          {"..gitignore.z9z9z9", true},
        {"main.cpp", false},          {".main.cpp", false},         {".main.cpp.Ab12C", false},
        {".main.cpp.Ab-2Cd", false},  {"..XXXXXX", false},          {".AB12cd", false},
        {"x.main.cpp.Ab12Cd", false}, {".main.cpp.Ab12Cd~", false}, {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsTemporaryFileName(c.name), c.expected) << c.name;
    }
}

TEST_F(FileReplaceTest, ReadFileStampFollowsLinksAndFailsForMissingFiles) {
    WriteAll(path_, "12345");
    ASSERT_EQ(symlink("source.cpp", (dir_ + "/link.cpp").c_str()), 0);
    FileStamp stamp;
    ASSERT_TRUE(ReadFileStamp(dir_ + "/link.cpp", stamp));
    const struct stat st = Stat(path_);
    EXPECT_EQ(stamp.inode, st.st_ino);
    // A stamp read through the link describes the target: its inode and its size of 5 from
    // "12345".
    EXPECT_EQ(stamp.size, 5);
    EXPECT_EQ(stamp.modifyTime.tv_nsec, st.st_mtim.tv_nsec);
    EXPECT_FALSE(ReadFileStamp(dir_ + "/missing.cpp", stamp));
}

TEST_F(FileReplaceTest, SeveralThreadsReplaceFilesAtOnce) {
    constexpr int kThreads = 8;
    for (int i = 0; i < kThreads; ++i) {
        WriteAll(dir_ + "/f" + std::to_string(i), "old");
    }
    std::atomic<int> saved{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            const std::string path = dir_ + "/f" + std::to_string(i);
            for (int round = 0; round < 20; ++round) {
                const std::string text = std::to_string(i) + "/" + std::to_string(round);
                // Each thread saves its own file 20 times, so 8 * 20 = 160 saves are expected and
                // each file ends as "i/19".
                if (ReplaceFileContents(path, text).status == ReplaceStatus::Saved) {
                    ++saved;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(saved.load(), kThreads * 20);
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(ReadAll(dir_ + "/f" + std::to_string(i)), std::to_string(i) + "/19");
    }
    EXPECT_TRUE(Temporaries(dir_).empty());
    EXPECT_TRUE(FlushReplacedFiles());
}

// --- Interrupts ----------------------------------------------------------------

int reportPipe = -1;

// In the child: tells the parent which temporary file is being written, then
// waits to be killed.
void ReportAndWait(const char* temporaryPath) {
    // Writing the path tells the parent that the temporary exists. pause then keeps the child
    // inside the save until a signal ends it.
    const std::string line = std::string(temporaryPath) + "\n";
    [[maybe_unused]] ssize_t ignored = write(reportPipe, line.data(), line.size());
    for (;;) {
        pause();
    }
}

// Reads lines from `fd` until `count` have arrived.
std::vector<std::string> ReadLines(int fd, size_t count) {
    std::vector<std::string> lines;
    std::string pending;
    char buffer[512];
    // Stops at count lines, or when read returns 0 or an error. A trailing partial line is
    // dropped.
    while (lines.size() < count) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        pending.append(buffer, static_cast<size_t>(got));
        // Takes every complete line out of pending and leaves any unfinished tail for the next
        // read.
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            lines.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    }
    return lines;
}

TEST_F(FileReplaceTest, InterruptWhileWritingRemovesTheTemporaryFile) {
    for (const int signo : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signo));
        struct sigaction current {};
        ASSERT_EQ(sigaction(signo, nullptr, &current), 0);
        if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN) {
            // An ignored signal stays ignored (a run under nohup), so it ends nothing.
            std::printf("skipped %s: ignored by this test run\n", strsignal(signo));
            continue;
        }
        const std::string old = "old contents // with a comment\n";
        WriteAll(path_, old);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // The child saves 4 MiB, and the hook reports the temporary path and then blocks, so the
        // signal arrives mid-save.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            reportPipe = fds[1];
            SetReplaceWriteHook(ReportAndWait);
            ReplaceFileContents(path_, std::string(4 << 20, 'n'));
            _exit(3);  // not reached: the hook waits for the signal
        }
        // The parent closes its write end, so ReadLines sees end of file if the child dies without
        // reporting.
        close(fds[1]);
        const std::vector<std::string> temporaries = ReadLines(fds[0], 1);
        close(fds[0]);
        ASSERT_EQ(temporaries.size(), 1u);
        EXPECT_TRUE(fs::exists(temporaries[0])) << "written while the child waits";

        ASSERT_EQ(kill(child, signo), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The process must still die from the same signal, and the signal must remove the
        // temporary while the old file stays intact.
        EXPECT_TRUE(WIFSIGNALED(status)) << "the signal still ends the program";
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), signo);
        }
        EXPECT_FALSE(fs::exists(temporaries[0]));
        EXPECT_EQ(ReadAll(path_), old);
        EXPECT_TRUE(Temporaries(dir_).empty());
    }
}

TEST_F(FileReplaceTest, InterruptRemovesTheTemporaryFileOfEveryWritingThread) {
    constexpr int kWriters = 3;
    for (int i = 0; i < kWriters; ++i) {
        WriteAll(dir_ + "/f" + std::to_string(i), "old");
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        reportPipe = fds[1];
        SetReplaceWriteHook(ReportAndWait);
        std::vector<std::thread> writers;
        for (int i = 0; i < kWriters; ++i) {
            // The writer threads start after fork, so they run in the child; each thread reports
            // its own temporary before blocking.
            writers.emplace_back([this, i] {
                ReplaceFileContents(dir_ + "/f" + std::to_string(i), std::string(1000, 'n'));
            });
        }
        for (std::thread& writer : writers) {
            writer.join();
        }
        _exit(3);
    }
    close(fds[1]);
    const std::vector<std::string> temporaries = ReadLines(fds[0], kWriters);
    close(fds[0]);
    ASSERT_EQ(temporaries.size(), static_cast<size_t>(kWriters));
    // All three temporaries must exist before the signal, so their later absence shows the signal
    // removed them.
    ASSERT_EQ(Temporaries(dir_).size(), static_cast<size_t>(kWriters));

    ASSERT_EQ(kill(child, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_TRUE(Temporaries(dir_).empty());
    for (int i = 0; i < kWriters; ++i) {
        EXPECT_EQ(ReadAll(dir_ + "/f" + std::to_string(i)), "old");
    }
}

bool temporaryOutlivedChild = false;

TEST_F(FileReplaceTest, InterruptedChildProcessDoesNotRemoveTheParentsTemporaryFile) {
    WriteAll(path_, "old");
    // A process forked inside the save is killed with SIGTERM. The parent's temporary must survive
    // that, and the save must still finish.
    SetReplaceWriteHook([](const char* temporaryPath) {
        const pid_t child = fork();
        if (child == 0) {
            for (;;) {
                pause();
            }
        }
        kill(child, SIGTERM);
        int status = 0;
        waitpid(child, &status, 0);
        temporaryOutlivedChild = fs::exists(temporaryPath);
    });
    EXPECT_EQ(ReplaceFileContents(path_, "new").status, ReplaceStatus::Saved);
    EXPECT_TRUE(temporaryOutlivedChild);
    EXPECT_EQ(ReadAll(path_), "new");
}

// --- As an unprivileged user ------------------------------------------------------

class UnprivilegedReplaceTest : public FileReplaceTest {
  protected:
    void SetUp() override {
        FileReplaceTest::SetUp();
        // Switching users needs root and setpriv; otherwise the test is skipped.
        if (geteuid() != 0 || !RunShell("command -v setpriv")) {
            GTEST_SKIP() << "needs root to switch to an unprivileged user";
        }
        // The folder is opened up to 0755 so user 65534 can reach the folder it owns inside it.
        ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
        userDir_ = dir_ + "/nobody";
        ASSERT_EQ(mkdir(userDir_.c_str(), 0755), 0);
        ASSERT_EQ(chown(userDir_.c_str(), 65534, 65534), 0);
    }

    // Runs the replacement as user and group 65534; returns the status it printed.
    std::string ReplaceAsNobody(const std::string& path, const std::string& contents) {
        // Runs REPLACE_HELPER as 65534 with no extra groups and returns its printed status without
        // the final newline. Arguments are wrapped in single quotes, so they must not contain one.
        std::string status =
            Output("setpriv --reuid=65534 --regid=65534 --clear-groups '" +
                   std::string(REPLACE_HELPER) + "' '" + path + "' '" + contents + "' 2>&1");
        if (!status.empty() && status.back() == '\n') {
            status.pop_back();
        }
        return status;
    }

    std::string userDir_;
};

TEST_F(UnprivilegedReplaceTest, FilesTheUserMayNotWriteAreRefusedAndUntouched) {
    const struct {
        const char* name;
        const char* folder;  // "user": the user's own folder; "root": root's
        uid_t owner;
        mode_t mode;
        const char* expected;
    } cases[] = {
        {"own file without write bits", "user", 65534, 0444, "Refused"},
        {"root's file", "user", 0, 0644, "Refused"},
        {"own file in a folder the user may not write", "root", 65534, 0644, "Failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = std::string(c.folder) == "user" ? userDir_ : dir_;
        const std::string path = folder + "/file.cpp";
        WriteAll(path, "old // comment\n");
        ASSERT_EQ(chown(path.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        const ino_t inode = Stat(path).st_ino;

        EXPECT_EQ(ReplaceAsNobody(path, "new"), c.expected);
        EXPECT_EQ(ReadAll(path), "old // comment\n");
        // An unchanged inode and the absence of temporaries show that the save left no trace.
        EXPECT_EQ(Stat(path).st_ino, inode);
        EXPECT_TRUE(Temporaries(folder).empty());
        unlink(path.c_str());
    }
}

TEST_F(UnprivilegedReplaceTest, OwnFileIsReplacedAndKeepsItsOwnerAndMode) {
    const std::string path = userDir_ + "/file.cpp";
    WriteAll(path, "old");
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(path.c_str(), 0620), 0);

    EXPECT_EQ(ReplaceAsNobody(path, "new"), "Saved");
    EXPECT_EQ(ReadAll(path), "new");
    const struct stat st = Stat(path);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    // The new file is created by user 65534 itself, so owner, group and the unusual mode 0620 must
    // all match the old file.
    EXPECT_EQ(st.st_mode & 07777, 0620u);
}

}  // namespace
