// The error stream's reports: once per distinct line, with counts, and a
// bound on how many lines a broken game can write at all.
#include <gtest/gtest.h>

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
    EXPECT_NE(written.find("Further error lines are not written: 100000 so far (more than 10000 distinct lines)"),
              std::string::npos);
}

}  // namespace
