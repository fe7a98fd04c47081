// The runner's filter of repeated messages: a movie whose script fails in a
// loop would otherwise write the same line millions of times. A line is
// written its first kWrittenTimes times; later repeats are counted, and
// the count is written at the 10th, 100th, 1000th... time ("LINE [repeated
// N times]"). Past kRememberedLines distinct lines, new lines are counted
// instead of written, their count written at 1, 10, 100...
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

class GMvRepeatedLines
{
public:
    static constexpr unsigned kWrittenTimes = 3;
    static constexpr std::size_t kRememberedLines = 10000;

    // What to write for this occurrence of line (a text ending in a line
    // end); empty when nothing is.
    std::string Filter(const std::string& line);

private:
    std::unordered_map<std::string, std::uint64_t> Seen;
    std::uint64_t NotWritten = 0;
};
