#include "Quivrance/Entity/SaveFileFormat.h"

#include <cstdio>

#include "Quivrance/Resource/Crc32.h"

namespace qv {
namespace entity {

namespace {

const std::string kFirstLine = "-- QvLauncher save, format 2\n";
const std::string kClosingPrefix = "-- end of save: ";

std::string closingLine(std::size_t length, unsigned crc)
{
    char line[96];
    std::snprintf(line, sizeof line, "-- end of save: %zu bytes, CRC-32 %08x\n", length, crc);
    return line;
}

unsigned saveTextChecksum(const std::string& text) { return resource::crc32Update(0, text.data(), text.size()); }

// The length and checksum a closing line gives; false when it is not one
// written by closingLine (leading zeros, other spellings and trailing bytes
// included).
bool readClosingLine(const std::string& line, std::size_t& length, unsigned& crc)
{
    unsigned long long declared = 0;
    if (std::sscanf(line.c_str(), "-- end of save: %llu bytes, CRC-32 %8x", &declared, &crc) != 2)
        return false;
    length = static_cast<std::size_t>(declared);
    // Written back, it must give the line byte for byte.
    return line == closingLine(length, crc);
}

bool readFramedText(const std::string& text, std::string& slotText, std::string& problem)
{
    // The closing line is the last one; the line end before it is the
    // writer's, not the slot text's.
    std::size_t separator = text.back() == '\n' ? text.rfind('\n', text.size() - 2) : std::string::npos;
    if (separator == std::string::npos || separator < kFirstLine.size() ||
        text.compare(separator + 1, kClosingPrefix.size(), kClosingPrefix) != 0) {
        problem = "is incomplete: its closing line is missing";
        return false;
    }
    std::size_t length = 0;
    unsigned crc = 0;
    if (!readClosingLine(text.substr(separator + 1), length, crc)) {
        problem = "is damaged: its closing line cannot be read";
        return false;
    }
    std::string body = text.substr(kFirstLine.size(), separator - kFirstLine.size());
    if (body.size() != length) {
        problem = "is damaged: it holds " + std::to_string(body.size()) + " bytes where its closing line says " +
                  std::to_string(length);
        return false;
    }
    if (saveTextChecksum(body) != crc) {
        problem = "is damaged: its checksum does not match";
        return false;
    }
    slotText.swap(body);
    return true;
}

} // namespace

std::string saveFileText(const std::string& slotText)
{
    return kFirstLine + slotText + "\n" + closingLine(slotText.size(), saveTextChecksum(slotText));
}

bool slotTextOfSaveFile(const std::string& fileText, std::string& slotText, std::string& problem)
{
    if (fileText.empty()) {
        problem = "is empty";
        return false;
    }
    if (fileText.compare(0, kFirstLine.size(), kFirstLine) == 0)
        return readFramedText(fileText, slotText, problem);
    // Written before the closing line: every line the saver wrote begins
    // "self" and ends with a line end.
    if (fileText.compare(0, 4, "self") == 0) {
        if (fileText.back() != '\n') {
            problem = "is incomplete: its last line has no line end";
            return false;
        }
        slotText = fileText;
        return true;
    }
    problem = "is not a save file: it begins with neither a save's first line nor a saved field";
    return false;
}

} // namespace entity
} // namespace qv
