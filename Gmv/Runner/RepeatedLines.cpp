/*
 * Keeps a count in Seen for each distinct line, and NotWritten counts the new lines that arrive
 * after Seen is full.
 */
#include "RepeatedLines.h"

namespace {

// Strips trailing zeros and tests for 1: 1000 becomes 1 and is true, 20 becomes 2 and is false,
// and 0 stays 0 and is false.
bool IsPowerOfTen(std::uint64_t count)
{
    while (count >= 10 && count % 10 == 0)
        count /= 10;
    return count == 1;
}

std::string WithoutLineEnd(const std::string& line)
{
    return !line.empty() && line.back() == '\n' ? line.substr(0, line.size() - 1) : line;
}

}  // namespace

std::string GMvRepeatedLines::Filter(const std::string& line)
{
    auto found = Seen.find(line);
    if (found == Seen.end()) {
        if (Seen.size() >= kRememberedLines) {
            if (!IsPowerOfTen(++NotWritten))
                return std::string();
            return "Further messages are not written: " + std::to_string(NotWritten) + " so far (more than " +
                   std::to_string(kRememberedLines) + " distinct lines)\n";
        }
        Seen.emplace(line, 1);
        return line;
    }
    const std::uint64_t times = ++found->second;
    if (times <= kWrittenTimes)
        return line;
    // With kWrittenTimes at 3, occurrences 4 to 9 write nothing, and the 10th, 100th and so on
    // write the line with its count.
    if (times >= 10 && IsPowerOfTen(times))
        return WithoutLineEnd(line) + " [repeated " + std::to_string(times) + " times]\n";
    return std::string();
}
