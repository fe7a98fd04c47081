#include "Gmv/Runner/MovieEvents.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

bool ParseInteger(const std::string& word, long long low, long long high, long long* out)
{
    if (word.empty())
        return false;
    char* end = nullptr;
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
    if (*end || !(v >= -1e6 && v <= 1e6))
        return false;
    *out = float(v);
    return true;
}

// One character: "space", U+XXXX, or exactly one UTF-8 character.
bool ParseChar(const std::string& word, UInt32* out)
{
    if (word == "space") {
        *out = 32;
        return true;
    }
    if (word.size() > 2 && (word[0] == 'U' || word[0] == 'u') && word[1] == '+') {
        char* end = nullptr;
        const unsigned long v = std::strtoul(word.c_str() + 2, &end, 16);
        if (*end || v == 0 || v > 0x10FFFF)
            return false;
        *out = UInt32(v);
        return true;
    }
    const unsigned char lead = static_cast<unsigned char>(word.empty() ? 0 : word[0]);
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (word.empty() || length == 0 || word.size() != length)
        return false;
    UInt32 c = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (size_t i = 1; i < length; ++i) {
        const unsigned char b = static_cast<unsigned char>(word[i]);
        if ((b >> 6) != 2)
            return false;
        c = (c << 6) | (b & 0x3F);
    }
    if (c == 0)
        return false;
    *out = c;
    return true;
}

// The event of one line's words (after the frame); an empty message on success.
std::string ParseEvent(const std::vector<std::string>& w, GMvScheduledEvent* out)
{
    const std::string& kind = w[0];
    const size_t n = w.size() - 1;
    long long v = 0;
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
        out->Flush = true;
        return "";
    }
    if (kind == "focus") {
        if (n != 1 || (w[1] != "in" && w[1] != "out"))
            return "focus needs in or out";
        out->Event = GMvEvent::Focus(w[1] == "in");
        return "";
    }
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
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.empty() || w[0][0] == '#')
            continue;
        auto fail = [&](const std::string& why) {
            *error = std::string(name) + ":" + std::to_string(number) + ": " + why;
            return false;
        };
        long long frame = 0;
        if (!ParseInteger(w[0], 1, 1000000, &frame))
            return fail("a line starts with its frame (1-1000000)");
        if (unsigned(frame) < lastFrame)
            return fail("frame " + std::to_string(frame) + " comes after frame " + std::to_string(lastFrame));
        if (w.size() < 2)
            return fail("no event after the frame");
        GMvScheduledEvent e;
        e.Frame = unsigned(frame);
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
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = std::string("cannot open events file '") + path + "'";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return GMv_ParseMovieEvents(text.str(), path, events, error);
}
