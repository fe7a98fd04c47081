/*
 * Turns the text of an events file into scheduled events, one for each line that is neither blank
 * nor a comment. GMv_ParseMovieEvents splits each line into whitespace-separated words, checks the
 * leading frame and its order, and hands the remaining words to ParseEvent. ParseEvent builds a
 * host event, or passes ime- words to ParseInputMethod, which fills an input-method step. Numbers
 * and characters go through ParseInteger, ParseFloat and ParseChar, and text becomes UTF-16
 * through DecodeUtf8. The first bad line stops the parse with a "name:line: why" message, and
 * events from earlier lines stay in the vector.
 */
#include "Gmv/Runner/MovieEvents.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Accepts only a whole decimal word within [low, high]; "5x" fails because end stops at 'x', and
// "1000001" fails against a high of 1000000.
bool ParseInteger(const std::string& word, long long low, long long high, long long* out)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    // strtoll sets errno only on overflow, so it is cleared first to tell an out-of-range word
    // from a stale error.
    errno = 0;
    const long long v = std::strtoll(word.c_str(), &end, 10);
    if (errno || *end || v < low || v > high)
        return false;
    *out = v;
    return true;
}

bool ParseFloat(const std::string& word, float* out)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    // The negated range test also refuses NaN, since every comparison with NaN is false, and it
    // refuses infinities as well.
    if (*end || !(v >= -1e6 && v <= 1e6))
        return false;
    *out = float(v);
    return true;
}

// UTF-8 text as UTF-16 units; false on a malformed sequence or a NUL.
bool DecodeUtf8(const std::string& text, std::u16string* out);

// One character: "space", U+XXXX, or exactly one UTF-8 character.
bool ParseChar(const std::string& word, UInt32* out)
{
    if (word == "space") {
        *out = 32;
        return true;
    }
    // The size test sends a bare "U+" to the UTF-8 branch, where its two characters are refused.
    if (word.size() > 2 && (word[0] == 'U' || word[0] == 'u') && word[1] == '+') {
        char* end = nullptr;
        const unsigned long v = std::strtoul(word.c_str() + 2, &end, 16);
        if (*end || v == 0 || v > 0x10FFFF)
            return false;
        *out = UInt32(v);
        return true;
    }
    std::u16string units;
    if (word.empty() || !DecodeUtf8(word, &units))
        return false;
    if (units.size() == 1) {
        *out = units[0];
        return true;
    }
    // A character above U+FFFF comes back as a surrogate pair and is recombined, e.g. D83D DE00
    // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (units.size() == 2 && units[0] >= 0xD800 && units[0] < 0xDC00) {
        *out = 0x10000 + ((UInt32(units[0]) - 0xD800) << 10) + (UInt32(units[1]) - 0xDC00);
        return true;
    }
    return false;
}

// UTF-8 text as UTF-16 units; false on a malformed sequence or a NUL.
bool DecodeUtf8(const std::string& text, std::u16string* out)
{
    // Units are appended to *out, which is never cleared, so callers can decode clauses one after
    // another into one string; on failure, the units decoded so far remain.
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3 and 11110xxx 4,
        // while a stray continuation byte or F8-FF gives 0.
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        UInt32 c = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
        for (size_t k = 1; k < length; ++k) {
            const unsigned char b = static_cast<unsigned char>(text[i + k]);
            if ((b >> 6) != 2)
                return false;
            c = (c << 6) | (b & 0x3F);
        }
        // Smallest values by length refuse overlong forms, e.g. C1 BF decodes to 0x7F, below 0x80
        // for two bytes; C0 80 is refused as NUL.
        static const UInt32 smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c == 0 || c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        // Above U+FFFF the value is split into a surrogate pair, e.g. 0x1F600 less 0x10000 is
        // 0xF600, giving D800+0x3D and DC00+0x200.
        if (c >= 0x10000) {
            c -= 0x10000;
            out->push_back(char16_t(0xD800 + (c >> 10)));
            out->push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out->push_back(char16_t(c));
        }
        i += length;
    }
    return true;
}

// An ime-* line (kind without the prefix); an empty message on success.
std::string ParseInputMethod(const std::string& kind, const std::vector<std::string>& w, GMvInputMethodStep* out)
{
    // w still holds the ime- word first, so n counts only the arguments.
    const size_t n = w.size() - 1;
    long long v = 0;
    auto bare = [&](GMvInputMethodStep::Kind op) {
        if (n != 0)
            return "ime-" + kind + " takes nothing";
        out->Op = op;
        return std::string();
    };
    if (kind == "start")
        return bare(GMvInputMethodStep::Start);
    if (kind == "cancel")
        return bare(GMvInputMethodStep::Cancel);
    if (kind == "end")
        return bare(GMvInputMethodStep::End);
    if (kind == "close-candidates")
        return bare(GMvInputMethodStep::CloseCandidates);
    if (kind == "korean-end")
        return bare(GMvInputMethodStep::KoreanEnd);
    if (kind == "compose") {
        const std::string usage = "ime-compose needs TEXT (clauses split by |) [CURSOR]";
        if (n < 1 || n > 2)
            return usage;
        // Every | starts a clause; none may be empty.
        out->Clauses.push_back(0);
        size_t from = 0;
        for (;;) {
            const size_t bar = w[1].find('|', from);
            const std::string clause = w[1].substr(from, bar == std::string::npos ? std::string::npos : bar - from);
            const size_t before = out->Text.size();
            // An empty clause, from a leading, trailing or doubled bar, is refused.
            if (clause.empty() || !DecodeUtf8(clause, &out->Text) || out->Text.size() == before)
                return usage;
            if (bar == std::string::npos)
                break;
            out->Clauses.push_back(uint32_t(out->Text.size()));
            from = bar + 1;
        }
        out->Cursor = uint32_t(out->Text.size());
        if (n == 2) {
            // The cursor may equal the text length, placing it after the last unit.
            if (!ParseInteger(w[2], 0, (long long)out->Text.size(), &v))
                return "ime-compose: CURSOR lies outside the text";
            out->Cursor = uint32_t(v);
        }
        out->Op = GMvInputMethodStep::Compose;
        return "";
    }
    if (kind == "result") {
        if (n != 1 || !DecodeUtf8(w[1], &out->Text))
            return "ime-result needs TEXT";
        out->Op = GMvInputMethodStep::Result;
        return "";
    }
    if (kind == "candidates") {
        const std::string usage = "ime-candidates needs SELECTED and one WORD or more";
        // The words after SELECTED number n-1, so SELECTED runs from 0 to n-2, e.g.
        // "ime-candidates 1 a b" allows 0 or 1.
        if (n < 2 || !ParseInteger(w[1], 0, (long long)n - 2, &v))
            return usage;
        out->Selected = uint32_t(v);
        for (size_t i = 2; i <= n; ++i) {
            std::u16string word;
            if (!DecodeUtf8(w[i], &word))
                return usage;
            out->Candidates.push_back(word);
        }
        out->Op = GMvInputMethodStep::OpenCandidates;
        return "";
    }
    if (kind == "select") {
        // Only the range 0-65535 is checked here, not any list length.
        if (n != 1 || !ParseInteger(w[1], 0, 0xFFFF, &v))
            return "ime-select needs INDEX (0-65535)";
        out->Selected = uint32_t(v);
        out->Op = GMvInputMethodStep::SelectCandidate;
        return "";
    }
    if (kind == "korean") {
        const std::string usage = "ime-korean needs JAMO (U+3131-U+3163)";
        if (n != 1 || !DecodeUtf8(w[1], &out->Text))
            return usage;
        // Every unit must be a compatibility jamo; anything else refuses the line.
        for (char16_t c : out->Text)
            if (c < 0x3131 || c > 0x3163)
                return usage;
        out->Op = GMvInputMethodStep::KoreanKeys;
        return "";
    }
    return "unknown event \"ime-" + kind + "\"";
}

// The event of one line's words (after the frame); an empty message on success.
std::string ParseEvent(const std::vector<std::string>& w, GMvScheduledEvent* out)
{
    const std::string& kind = w[0];
    const size_t n = w.size() - 1;
    long long v = 0;
    // Reads the optional MOUSE at word i: a missing word leaves the caller's 0, while a word
    // outside 0-3 refuses the line.
    auto mouseArg = [&](size_t i, UInt32* mouse) {
        if (n < i)
            return true;
        if (!ParseInteger(w[i], 0, 3, &v))
            return false;
        *mouse = UInt32(v);
        return true;
    };
    if (kind == "mouse-move") {
        float x, y;
        UInt32 mouse = 0;
        if (n < 2 || n > 3 || !ParseFloat(w[1], &x) || !ParseFloat(w[2], &y) || !mouseArg(3, &mouse))
            return "mouse-move needs X Y [MOUSE]";
        out->Event = GMvEvent::Mouse(GMvEvent::MouseMove, x, y, 0, mouse);
        return "";
    }
    if (kind == "mouse-down" || kind == "mouse-up") {
        UInt32 mouse = 0;
        if (n < 1 || n > 2 || !ParseInteger(w[1], 0, 15, &v) || !mouseArg(2, &mouse))
            return kind + " needs BUTTON (0-15) [MOUSE]";
        // The 0, 0 position is a placeholder, because AtMousePosition has the press land where the
        // mouse last was.
        out->Event = GMvEvent::Mouse(kind == "mouse-down" ? GMvEvent::MouseDown : GMvEvent::MouseUp, 0, 0, UInt32(v),
                                     mouse);
        out->AtMousePosition = true;
        return "";
    }
    if (kind == "wheel") {
        UInt32 mouse = 0;
        if (n < 1 || n > 2 || !ParseInteger(w[1], -127, 127, &v) || !mouseArg(2, &mouse))
            return "wheel needs DELTA (-127 to 127) [MOUSE]";
        out->Event = GMvEvent::Wheel(0, 0, float(v), mouse);
        out->AtMousePosition = true;
        return "";
    }
    if (kind == "key-down" || kind == "key-up") {
        UInt32 c = 0;
        if (n < 1 || n > 2 || !ParseInteger(w[1], 0, 65535, &v) || (n == 2 && !ParseChar(w[2], &c)))
            return kind + " needs CODE (0-65535) [CHAR]";
        out->Event = GMvEvent::Key(kind == "key-down" ? GMvEvent::KeyDown : GMvEvent::KeyUp, UInt32(v),
                                   UByte(c < 128 ? c : 0), c);
        return "";
    }
    if (kind == "char") {
        UInt32 c = 0;
        if (n != 1 || !ParseChar(w[1], &c))
            return "char needs one CHAR";
        out->Event = GMvEvent::Character(c);
        return "";
    }
    if (kind == "flush") {
        if (n != 0)
            return "flush takes nothing";
        // A flush carries no event, so Event keeps its default.
        out->Flush = true;
        return "";
    }
    if (kind == "focus") {
        if (n != 1 || (w[1] != "in" && w[1] != "out"))
            return "focus needs in or out";
        out->Event = GMvEvent::Focus(w[1] == "in");
        return "";
    }
    // "ime-" alone reaches ParseInputMethod with an empty kind and is refused as unknown.
    if (kind.compare(0, 4, "ime-") == 0)
        return ParseInputMethod(kind.substr(4), w, &out->InputMethod);
    return "unknown event \"" + kind + "\"";
}

}  // namespace

bool GMv_ParseMovieEvents(const std::string& text, const char* name, std::vector<GMvScheduledEvent>* events,
                          std::string* error)
{
    std::istringstream lines(text);
    std::string line;
    unsigned number = 0, lastFrame = 1;
    while (std::getline(lines, line)) {
        ++number;
        // A trailing carriage return is dropped so that files with CRLF line endings parse like LF
        // ones.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        // The first word is never empty, so its first character is safe to read, and a # counts
        // only at the start of the line's first word.
        if (w.empty() || w[0][0] == '#')
            continue;
        auto fail = [&](const std::string& why) {
            *error = std::string(name) + ":" + std::to_string(number) + ": " + why;
            return false;
        };
        long long frame = 0;
        if (!ParseInteger(w[0], 1, 1000000, &frame))
            return fail("a line starts with its frame (1-1000000)");
        // Equal frames are allowed, so one frame can carry several lines, but a smaller frame than
        // the previous line's is refused.
        if (unsigned(frame) < lastFrame)
            return fail("frame " + std::to_string(frame) + " comes after frame " + std::to_string(lastFrame));
        if (w.size() < 2)
            return fail("no event after the frame");
        GMvScheduledEvent e;
        e.Frame = unsigned(frame);
        // The frame word is dropped so that ParseEvent sees the event kind first.
        const std::string why = ParseEvent(std::vector<std::string>(w.begin() + 1, w.end()), &e);
        if (!why.empty())
            return fail(why);
        lastFrame = e.Frame;
        events->push_back(e);
    }
    return true;
}

bool GMv_ReadMovieEvents(const char* path, std::vector<GMvScheduledEvent>* events, std::string* error)
{
    // The file is read in binary so its bytes reach the parser unchanged, with carriage returns
    // handled there.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = std::string("cannot open events file '") + path + "'";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return GMv_ParseMovieEvents(text.str(), path, events, error);
}
