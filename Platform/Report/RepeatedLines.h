#pragma once
// The filter behind every stream of error lines that a broken game or movie
// can fill (the engine's error reports, the movie runner's messages): a
// script that fails in a loop would otherwise write the same line millions
// of times, and one that fails with a new long text each time would write
// and remember all of them.
//
// A line's control characters are written escaped ("\n", "\r", "\t",
// "\xHH"): a movie's URL or a script's error text is outside input, and
// must not start a line of its own (one that reads as another report).
// A line longer than kMaxLineBytes (escaped) is cut there, with its full
// length said.
// A line is written its first writtenTimes times; later repeats are counted,
// and the count is written at the 10th, 100th, 1000th... time. The table of
// lines seen holds at most kRememberedLines lines and kRememberedBytes bytes
// of their text: past either bound, new lines are counted instead of
// written, the count written at 1, 10, 100...
// The caller words what is written; not thread-safe (callers lock).

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace qv::platform {

class RepeatedLines {
public:
    static constexpr std::size_t kMaxLineBytes = 4096;
    static constexpr std::size_t kRememberedLines = 10000;
    static constexpr std::size_t kRememberedBytes = 4u << 20;

    enum class Outcome {
        Write,           // the line, as cut
        WriteCount,      // the line with `count`, the times it came
        WriteUnwritten,  // only `count`, the new lines not written so far
        Nothing,
    };
    struct Decision {
        Outcome outcome;
        std::uint64_t count;
    };

    explicit RepeatedLines(unsigned writtenTimes) : mWrittenTimes(writtenTimes) {}

    // Escapes and cuts line in place (without its line end, if any: the
    // caller ends what it writes) and says what to write for this occurrence.
    Decision filter(std::string& line);
    void clear();

    // line cut to kMaxLineBytes (at a character boundary of UTF-8 text),
    // followed by " [... N bytes in all]"; unchanged when short enough.
    static void cut(std::string& line);

    // The control characters of line (bytes below 0x20, and 0x7F) in their
    // escaped form; the rest unchanged.
    static void escapeControls(std::string& line);

private:
    unsigned mWrittenTimes;
    std::unordered_map<std::string, std::uint64_t> mSeen;
    std::size_t mSeenBytes = 0;
    std::uint64_t mNotWritten = 0;
};

}  // namespace qv::platform
