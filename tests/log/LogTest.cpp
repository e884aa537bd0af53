/*
 * Exercises the process-wide CLog reached through CSingleton. Each test gives it a file in a fresh
 * temporary folder, records every message handed to its callback in received_, and compares those
 * messages with what ReadAll finds in the file. The same CLog object outlives each test, so SetUp
 * installs the callback and TearDown closes the file, turns off flushing and the size limit, and
 * clears the callback. The tests cover cutting long messages, literal percent signs, file
 * switching, flushing, restarting at a size limit, threads writing at once, and CLogCapture.
 * CLogCapture is expected to hold a thread's messages and pass them on as one block when it ends.
 */
#include "log/Log.h"
#include "support/FileBytes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Everything the receiver got, one message after another.
std::string Joined(const std::vector<std::string>& messages) {
    // The concatenation is what the file must hold when every message reached both the file and
    // the callback, so tests compare it with ReadAll.
    std::string joined;
    for (const std::string& message : messages) {
        joined += message;
    }
    return joined;
}

class LogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep folders apart across tests and concurrent runs, e.g.
        // velmarin-log-4242-FlushMakesEachMessageVisibleAtOnce.
        dir_ = fs::temp_directory_path() /
               ("velmarin-log-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        log_ = CSingleton<CLog>::Instance();
        // The lambda captures this, so TearDown must clear the callback before the fixture goes
        // away; otherwise a later Print would call into a destroyed fixture.
        log_->callback = [this](const char* text) { received_.emplace_back(text); };
    }
    void TearDown() override {
        // Closing the file before removing the folder; an empty name closes the file, as
        // EmptyNameClosesTheFileAndLaterMessagesReachOnlyTheReceiver shows.
        log_->SetFile("");
        log_->SetFlush(false);
        log_->SetMaxFileSize(0);
        log_->callback = nullptr;
        fs::remove_all(dir_);
    }

    fs::path dir_;
    // Reassigned after Release in InstanceIsOneObjectUntilReleased, so that TearDown resets the
    // instance that is current at that point.
    CLog* log_ = nullptr;
    std::vector<std::string> received_;
};

// After Release, the next Instance returns an object with no file name and no callback. Storing it
// in log_ makes TearDown reset that object.
TEST_F(LogTest, InstanceIsOneObjectUntilReleased) {
    EXPECT_EQ(CSingleton<CLog>::Instance(), log_);
    CSingleton<CLog>::Release();
    CLog* fresh = CSingleton<CLog>::Instance();
    EXPECT_TRUE(fresh->GetFileName().empty());
    EXPECT_FALSE(fresh->callback);
    log_ = fresh;
}

TEST_F(LogTest, LongMessagesAreCutTo2046BytesInFileAndReceiverAlike) {
    struct Case {
        size_t length;
        size_t kept;
    } cases[] = {{0, 0}, {1, 1}, {2045, 2045}, {2046, 2046}, {2047, 2046}, {5000, 2046}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // Each length gets its own file, so text from an earlier case cannot mix into the
        // comparison.
        const fs::path file = dir_ / ("cut" + std::to_string(c.length) + ".log");
        ASSERT_EQ(log_->SetFile(file.string()), 0);
        received_.clear();
        const std::string message(c.length, 'x');
        // The text is passed through %s, so its contents are never read as a format.
        log_->Print("%s", message.c_str());
        // Print output may still be buffered (see FlushMakesEachMessageVisibleAtOnce), so the file
        // is closed before it is read.
        log_->SetFile("");
        EXPECT_EQ(ReadAll(file), message.substr(0, c.kept));
        ASSERT_EQ(received_.size(), 1u);
        EXPECT_EQ(received_[0], message.substr(0, c.kept));
    }
}

TEST_F(LogTest, PercentSignsInArgumentsArriveAsTheyAre) {
    const fs::path file = dir_ / "p.log";
    ASSERT_EQ(log_->SetFile(file.string()), 0);
    // The argument contains %s, %d and %n. They must be copied literally; a second formatting pass
    // would expand them or write through %n.
    log_->Print("    Process: %s\n", "/src/100%s %d%n.c");
    log_->SetFile("");
    EXPECT_EQ(ReadAll(file), "    Process: /src/100%s %d%n.c\n");
    EXPECT_EQ(received_.back(), "    Process: /src/100%s %d%n.c\n");
}

TEST_F(LogTest, LineFeedsAreStoredAsTextFileLineEnds) {
    const fs::path file = dir_ / "lf.log";
    ASSERT_EQ(log_->SetFile(file.string()), 0);
    log_->Print("a\nb\n");
    log_->SetFile("");
    // The stored bytes must match the message exactly, so no carriage return is added before each
    // line feed.
    EXPECT_EQ(ReadAll(file), "a\nb\n");
}

TEST_F(LogTest, EmptyNameClosesTheFileAndLaterMessagesReachOnlyTheReceiver) {
    const fs::path file = dir_ / "e.log";
    ASSERT_EQ(log_->SetFile(file.string()), 0);
    log_->Print("one\n");
    // An empty name returns -1, the same result as an unopenable file, yet the earlier file stays
    // closed with its content intact.
    EXPECT_EQ(log_->SetFile(""), -1);
    EXPECT_TRUE(log_->GetFileName().empty());
    log_->Print("two\n");
    EXPECT_EQ(ReadAll(file), "one\n");
    EXPECT_EQ(received_, (std::vector<std::string>{"one\n", "two\n"}));
}

TEST_F(LogTest, FileInMissingFolderIsRefusedAndForgotten) {
    // The missing folder is not created, the name is not remembered, and Print still reaches the
    // callback.
    EXPECT_EQ(log_->SetFile((dir_ / "missing" / "x.log").string()), -1);
    EXPECT_TRUE(log_->GetFileName().empty());
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
    log_->Print("still here\n");
    EXPECT_EQ(received_.back(), "still here\n");
}

TEST_F(LogTest, SameFileTwiceAppendsAfterEarlierContent) {
    const fs::path file = dir_ / "twice.log";
    ASSERT_EQ(log_->SetFile(file.string()), 0);
    log_->Print("first\n");
    // Opening the same name again appends instead of truncating, so both messages remain.
    ASSERT_EQ(log_->SetFile(file.string()), 0);
    EXPECT_EQ(log_->GetFileName(), file.string());
    log_->Print("second\n");
    log_->SetFile("");
    EXPECT_EQ(ReadAll(file), "first\nsecond\n");
}

TEST_F(LogTest, FlushMakesEachMessageVisibleAtOnce) {
    const fs::path file = dir_ / "flush.log";
    ASSERT_EQ(log_->SetFile(file.string()), 0);
    log_->Print("buffered\n");
    // Without flushing, the first message is still buffered. The next Print after SetFlush(true)
    // pushes out both messages.
    EXPECT_EQ(ReadAll(file), "");  // still in the stream's buffer
    log_->SetFlush(true);
    log_->Print("flushed\n");
    EXPECT_EQ(ReadAll(file), "buffered\nflushed\n");
}

TEST_F(LogTest, FileGrowingPastMaxSizeStartsAnew) {
    const fs::path file = dir_ / "size.log";
    ASSERT_EQ(log_->SetFile(file.string()), 0);
    // With a limit of 10, the ten-byte message leaves the file at exactly 10 and is kept. Adding
    // "a" makes it 11, past the limit, so the file is emptied after that message and only "b\n"
    // remains. The callback gets all three messages regardless.
    log_->SetMaxFileSize(10);
    log_->Print("0123456789");  // exactly at the limit: kept
    log_->Print("a");           // past it: the file starts anew after this message
    log_->Print("b\n");
    log_->SetFile("");
    EXPECT_EQ(ReadAll(file), "b\n");
    EXPECT_EQ(received_, (std::vector<std::string>{"0123456789", "a", "b\n"}));
}

TEST_F(LogTest, ConcurrentMessagesStayWholeAndReachReceiverInFileOrder) {
    const fs::path file = dir_ / "threads.log";
    ASSERT_EQ(log_->SetFile(file.string()), 0);
    constexpr int kThreads = 8;
    constexpr int kMessages = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            // Thread t pads with 100 + 37t copies of letter 'a' + t, e.g. thread 2 writes 174
            // 'c's. A line mixing two threads therefore fails the padding check below.
            const std::string padding(100 + t * 37, static_cast<char>('a' + t));
            for (int i = 0; i < kMessages; ++i) {
                log_->Print("thread %d message %d %s\n", t, i, padding.c_str());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    log_->SetFile("");

    const std::string joined = Joined(received_);
    const std::string content = ReadAll(file);
    // Equal strings mean the file and the callback saw the messages in the same order, with none
    // torn.
    EXPECT_EQ(content, joined);

    std::istringstream lines(content);
    std::string line;
    std::set<std::pair<int, int>> seen;
    int lastOfThread[kThreads];
    std::fill(std::begin(lastOfThread), std::end(lastOfThread), -1);
    while (std::getline(lines, line)) {
        int t = -1;
        int i = -1;
        // %4095s fills at most 4095 characters plus the terminator. The padding has no spaces, and
        // its longest run is 100 + 7*37 = 359, so it is read whole.
        char rest[4096] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d message %d %4095s", &t, &i, rest), 3)
            << line;
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(std::string(rest), std::string(100 + t * 37, static_cast<char>('a' + t))) << line;
        // Each thread's indices must rise by exactly one; a gap or a repeat means a message was
        // lost or reordered.
        EXPECT_EQ(i, lastOfThread[t] + 1) << "messages of one thread out of order";
        lastOfThread[t] = i;
        seen.insert({t, i});
    }
    // The set counts distinct (thread, index) pairs, so 8 * 500 = 4000 means none are missing or
    // doubled.
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kMessages));
}

TEST_F(LogTest, CapturedMessagesOfEachThreadArriveAsOneBlock) {
    const fs::path file = dir_ / "blocks.log";
    ASSERT_EQ(log_->SetFile(file.string()), 0);
    constexpr int kThreads = 6;
    constexpr int kBlocks = 200;
    constexpr int kLines = 5;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int b = 0; b < kBlocks; ++b) {
                // Each capture lasts for one iteration. When it ends, it is expected to hand its
                // five messages on together.
                CLogCapture capture;
                for (int i = 0; i < kLines; ++i) {
                    log_->Print("%d %d %d\n", t, b, i);
                }
                // While the capture lives, Messages() holds what Print produced on this thread.
                EXPECT_EQ(capture.Messages().size(), static_cast<size_t>(kLines));
            }
            // Outside a capture a message goes straight through again.
            log_->Print("%d done\n", t);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    log_->SetFile("");

    const std::string joined = Joined(received_);
    EXPECT_EQ(ReadAll(file), joined);
    // Every block: lines 0..kLines-1 of one thread and block, one after another.
    std::istringstream lines(joined);
    std::string line;
    int blocks = 0;
    int done = 0;
    while (std::getline(lines, line)) {
        // "done" lines are printed outside any capture, so they may fall between blocks; they are
        // counted apart from the blocks.
        if (line.find("done") != std::string::npos) {
            ++done;
            continue;
        }
        int t = -1, b = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %d", &t, &b, &i), 3) << line;
        ASSERT_EQ(i, 0) << "a block was broken up: " << line;
        for (int next = 1; next < kLines; ++next) {
            ASSERT_TRUE(std::getline(lines, line));
            int t2 = -1, b2 = -1, i2 = -1;
            ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %d", &t2, &b2, &i2), 3) << line;
            EXPECT_EQ(std::make_tuple(t2, b2, i2), std::make_tuple(t, b, next));
        }
        ++blocks;
    }
    // 6 * 200 = 1200 complete blocks are expected.
    EXPECT_EQ(blocks, kThreads * kBlocks);
    EXPECT_EQ(done, kThreads);
}

// Ending the inner capture delivers "inner" first. The outer lines arrive only when the outer
// capture ends, although "outer 1" was printed earlier, and the inner message never appears in
// outer.Messages().
TEST_F(LogTest, InnerCaptureHandsItsBlockOnBeforeTheOuterOne) {
    {
        CLogCapture outer;
        log_->Print("outer 1\n");
        {
            CLogCapture inner;
            log_->Print("inner\n");
        }
        log_->Print("outer 2\n");
        EXPECT_EQ(outer.Messages(), (std::vector<std::string>{"outer 1\n", "outer 2\n"}));
    }
    EXPECT_EQ(received_, (std::vector<std::string>{"inner\n", "outer 1\n", "outer 2\n"}));
}

}  // namespace
