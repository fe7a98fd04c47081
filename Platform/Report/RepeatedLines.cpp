/*
 * Decides for each report line whether it is written, counted or dropped: filter strips its line
 * end, escapes its control bytes, cuts it and only then looks it up in a table of counts. Two
 * lines that agree in their kept prefix and in their full escaped length therefore count as one.
 * clear forgets the table and the count of unwritten lines.
 */
#include "Platform/Report/RepeatedLines.h"

#include <algorithm>

namespace qv::platform {

namespace {

// Whether a count is one that is written: 1, 10, 100, 1000...
bool isPowerOfTen(std::uint64_t count) {
    while (count >= 10 && count % 10 == 0) count /= 10;
    return count == 1;
}

}  // namespace

void RepeatedLines::cut(std::string& line) {
    if (line.size() <= kMaxLineBytes) return;
    const std::size_t full = line.size();
    std::size_t end = kMaxLineBytes;
    // Not in the middle of a UTF-8 sequence: back to its first byte.
    while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
    line.resize(end);
    line += " [... " + std::to_string(full) + " bytes in all]";
}

void RepeatedLines::escapeControls(std::string& line) {
    const auto isControl = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
    // Most lines hold no control bytes, and returning here spares the copy.
    if (std::none_of(line.begin(), line.end(), isControl)) return;
    static const char hex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(line.size() + 16);
    for (char c : line) {
        if (!isControl(c)) {
            escaped += c;
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\r') {
            escaped += "\\r";
        } else if (c == '\t') {
            escaped += "\\t";
        } else {
            const auto byte = static_cast<unsigned char>(c);
            escaped += "\\x";
            escaped += hex[byte >> 4];
            escaped += hex[byte & 0xF];
        }
    }
    line.swap(escaped);
}

RepeatedLines::Decision RepeatedLines::filter(std::string& line) {
    if (!line.empty() && line.back() == '\n') line.pop_back();
    escapeControls(line);
    cut(line);
    auto found = mSeen.find(line);
    if (found != mSeen.end()) {
        const std::uint64_t times = ++found->second;
        if (times <= mWrittenTimes) return {Outcome::Write, times};
        // With writtenTimes 3, times 1 to 3 are written, 4 to 9 give Nothing, and then only 10,
        // 100, 1000... give the count.
        if (times >= 10 && isPowerOfTen(times)) return {Outcome::WriteCount, times};
        return {Outcome::Nothing, times};
    }
    // A full table takes no new lines, so mNotWritten counts every later occurrence of them,
    // repeats included.
    if (mSeen.size() >= kRememberedLines || mSeenBytes + line.size() > kRememberedBytes) {
        ++mNotWritten;
        return {isPowerOfTen(mNotWritten) ? Outcome::WriteUnwritten : Outcome::Nothing, mNotWritten};
    }
    mSeen.emplace(line, 1);
    mSeenBytes += line.size();
    return {Outcome::Write, 1};
}

void RepeatedLines::clear() {
    mSeen.clear();
    mSeenBytes = 0;
    mNotWritten = 0;
}

}  // namespace qv::platform
