#include "Quivrance/Resource/ShellWords.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace qv::resource::shellwords {

namespace {
// Characters the shell passes on unchanged inside a word (bytes of UTF-8
// sequences included); '~' and '#' only mean something at a word's start,
// but are kept out for simplicity.
bool isOrdinary(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x80 || std::isalnum(u) || std::strchr("_-.,/+:@%=", c) != nullptr;
}

void escapeLast(std::string& text, char c) {
    const std::size_t at = text.rfind(c);
    if (at != std::string::npos) text.insert(at, 1, '\\');
}
}  // namespace

std::string quoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

std::string path(const std::string& text) {
    const std::string word = !text.empty() && text[0] == '-' ? "./" + text : text;
    const bool plain = std::count(word.begin(), word.end(), '(') <= 1 &&
                       std::count(word.begin(), word.end(), ')') <= 1 &&
                       std::all_of(word.begin(), word.end(), [](char c) { return c == '(' || c == ')' || isOrdinary(c); });
    if (!plain || word.empty()) return quoted(word);
    std::string escaped = word;
    escapeLast(escaped, '(');
    escapeLast(escaped, ')');
    return escaped;
}

bool echoesAsWritten(const std::string& text) {
    return (text.empty() || text[0] != '-') && text.find_first_of("$`\\\"\n") == std::string::npos;
}

}  // namespace qv::resource::shellwords
