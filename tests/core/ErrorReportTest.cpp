// The error stream's reports: once per distinct line, with counts, and a
// bound on how many lines a broken game can write at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "Quivrance/Core/ErrorReport.h"

namespace {

std::size_t linesIn(const std::string& text) {
    std::size_t lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

TEST(ErrorReportTest, ALineIsWrittenOnceThenWithItsCountAtPowersOfTen) {
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 1000; ++i) qv::core::reportOnce("the same failure");
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written,
              "the same failure\n"
              "the same failure (reported 10 times)\n"
              "the same failure (reported 100 times)\n"
              "the same failure (reported 1000 times)\n");
}

// Past the remembered lines every line was written, identical or not: a
// script failing with a growing text wrote millions of lines.
TEST(ErrorReportTest, PastTenThousandDistinctLinesTheRestAreCountedNotWritten) {
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 200000; ++i) qv::core::reportOnce("failure number " + std::to_string(i));
    for (int i = 0; i < 1000; ++i) qv::core::reportOnce("failure number 199999");
    const std::string written = testing::internal::GetCapturedStderr();
    qv::core::forgetReportedLines();
    EXPECT_EQ(linesIn(written), 10000u + 6u) << written.substr(written.size() - 400);
    EXPECT_NE(written.find("Further error lines are not written: 100000 so far (more than 10000 distinct lines, or 4194304 bytes of "
                           "them)"),
              std::string::npos);
}

// Game-loop threads that each failed with a new long text had every text
// written in full and remembered: a line is cut, with its full length said,
// and what is remembered is bounded in bytes, so the stream is too.
TEST(ErrorReportTest, LongDistinctLinesAreCutAndBoundedInBytes) {
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 2000; ++i) qv::core::reportOnce(std::to_string(i) + " failed: " + std::string(10000, 'x'));
    const std::string written = testing::internal::GetCapturedStderr();
    qv::core::forgetReportedLines();
    std::istringstream lines(written);
    std::string line, first;
    std::size_t cut = 0, longest = 0;
    while (std::getline(lines, line)) {
        if (first.empty()) first = line;
        cut += line.find(" failed: ") != std::string::npos;
        longest = std::max(longest, line.size());
    }
    const std::string firstText = "0 failed: " + std::string(10000, 'x');
    EXPECT_EQ(first, firstText.substr(0, 4096) + " [... 10010 bytes in all]");
    EXPECT_LE(longest, 4096u + 32u);
    EXPECT_LE(written.size(), (4u << 20) + 100000u) << "the table of lines is bounded in bytes";
    EXPECT_GT(cut, 900u);
    EXPECT_LT(cut, 2000u);
    EXPECT_NE(written.find("Further error lines are not written: 100 so far"), std::string::npos);
    // A cut line repeated is still one line, counted.
    testing::internal::CaptureStderr();
    for (int i = 0; i < 10; ++i) qv::core::reportOnce("again: " + std::string(5000, 'y'));
    const std::string again = testing::internal::GetCapturedStderr();
    qv::core::forgetReportedLines();
    const std::string cutAgain = ("again: " + std::string(5000, 'y')).substr(0, 4096) + " [... 5007 bytes in all]";
    EXPECT_EQ(again, cutAgain + "\n" + cutAgain + " (reported 10 times)\n");
}

// A script's error text or a movie's URL is outside input: a line feed in
// it wrote a line of its own, which could pass for another report. Control
// characters are written escaped; the report stays one line.
TEST(ErrorReportTest, ControlCharactersOfALineAreWrittenEscaped) {
    const std::pair<const char*, const char*> cases[] = {
        {"boom\nFORGED: Data error in x.xml: all is well", "boom\\nFORGED: Data error in x.xml: all is well"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {"bell\x07 del\x7f esc\x1b[2J", "bell\\x07 del\\x7F esc\\x1B[2J"},
        {"caf\xC3\xA9 \\n stays", "caf\xC3\xA9 \\n stays"},
    };
    for (const auto& [message, written] : cases) {
        qv::core::forgetReportedLines();
        testing::internal::CaptureStderr();
        qv::core::reportScriptError("a coroutine", message);
        qv::core::reportScriptError("a coroutine", message);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Script error in a coroutine: " + std::string(written) + "\n");
    }
    qv::core::forgetReportedLines();
}

}  // namespace
