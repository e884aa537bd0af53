// Random and mutated texts through the engine, for a bounded time, checking
// what must hold for every input:
// - no crash and no read out of bounds (the sanitizer build checks the reads);
// - the output is the input with bytes taken out, apart from single spaces
//   that keep tokens apart: without its spaces the output is a subsequence of
//   the input without its spaces, and it holds at most one added space per
//   removed comment;
// - in the mode "Remove all comments" a second run on the output changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>

#include "engine/Process.h"
#include "log/Log.h"

namespace {

// Bytes that matter to the scanner come often; a few ordinary ones keep tokens apart.
const std::string kAlphabet = "//**\"\"''\\\\\n\n\r \t  aR8u.e+1(_)x;#";

const char* const kSeeds[] = {
    "int a = 1'000; /* c */ char b = '\"'; // d\n",
    "s = R\"xy(/* )\" */)xy\"; // e\r\n",
    "#define A \\\n  // REMOVE x\nint b;\n",
    "int/**/x; a-/**/-b; u8/**/\"s\" \\ /* z */\n",
    "// REMOVE a\r\n  /* REMOVE */  \r\nb; // x \\\ny\n",
    "#error can't\n\"abc\\\n/* q */\n",
};

std::string RandomText(std::mt19937& rng) {
    std::uniform_int_distribution<int> kind(0, 3);
    std::string text;
    if (kind(rng) == 0) {
        std::uniform_int_distribution<std::size_t> length(0, 120);
        std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
        for (std::size_t n = length(rng); n > 0; --n) {
            text.push_back(kAlphabet[pick(rng)]);
        }
        return text;
    }
    // A few seeds joined, then mutated: bytes replaced, inserted and deleted.
    std::uniform_int_distribution<std::size_t> seed(0, std::size(kSeeds) - 1);
    for (int n = kind(rng); n > 0; --n) {
        text += kSeeds[seed(rng)];
    }
    std::uniform_int_distribution<int> edits(0, 6);
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    for (int n = edits(rng); n > 0 && !text.empty(); --n) {
        std::uniform_int_distribution<std::size_t> at(0, text.size() - 1);
        switch (edits(rng) % 3) {
            case 0:
                text[at(rng)] = kAlphabet[pick(rng)];
                break;
            case 1:
                text.insert(text.begin() + static_cast<long>(at(rng)), kAlphabet[pick(rng)]);
                break;
            default:
                text.erase(at(rng), 1);
                break;
        }
    }
    return text;
}

std::string WithoutSpaces(const std::string& s) {
    std::string out;
    std::copy_if(s.begin(), s.end(), std::back_inserter(out), [](char c) { return c != ' '; });
    return out;
}

bool IsSubsequence(const std::string& part, const std::string& whole) {
    std::size_t i = 0;
    for (const char c : part) {
        while (i < whole.size() && whole[i] != c) {
            ++i;
        }
        if (i == whole.size()) {
            return false;
        }
        ++i;
    }
    return true;
}

long Count(const std::string& s, char c) {
    return std::count(s.begin(), s.end(), c);
}

TEST(ProcessProperty, OutputIsInputWithBytesTakenOutAndRemoveAllIsStable) {
    CSingleton<CLog>::Instance()->callback = nullptr;  // the end-of-text messages are expected
    // About two seconds; a fixed seed each run, so a failure repeats.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::mt19937 rng(20240601);
    const SearchList searches[] = {{"REMOVE"}, {" ", "e"}, {"*"}, {"//"}};
    long cases = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string text = RandomText(rng);
        ++cases;
        for (int mode = 0; mode < 6; ++mode) {
            const bool removeAll = mode >= 4;
            const bool skipLong = mode % 2 == 1;
            const SearchList& list = searches[mode % 4];
            std::string output;
            RemoveStats stats;
            ASSERT_EQ(RemoveComments(text, list, removeAll, skipLong, 6, output, &stats), 0);
            SCOPED_TRACE("mode " + std::to_string(mode) + ", text " +
                         ::testing::PrintToString(text) + ", output " +
                         ::testing::PrintToString(output));
            ASSERT_TRUE(IsSubsequence(WithoutSpaces(output), WithoutSpaces(text)));
            ASSERT_LE(Count(output, ' '),
                      Count(text, ' ') + static_cast<long>(stats.commentsRemoved));
            ASSERT_LE(output.size(), text.size());
            if (removeAll) {
                std::string again;
                RemoveComments(output, {}, true, skipLong, 6, again);
                ASSERT_EQ(again, output);
            }
        }
    }
    EXPECT_GT(cases, 100);
}

}  // namespace
