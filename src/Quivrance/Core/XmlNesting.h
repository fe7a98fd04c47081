#pragma once
// TinyXML parses, prints and frees elements recursively, one level of the C
// stack per level of nesting: a file of 50,000 nested elements would end the
// process. Every XML text is measured before it is parsed, and deeper texts
// are refused. No game data comes near the cap; the scene loader and the
// struct walks recurse over the same trees and stay shallow with it.
//
// Header only: the archive tools read index files without linking the engine
// (only the platform's files, for the refusal of a text memory ran out on).

#include <tinyxml.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "Platform/Files/DataSizeBounds.h"

namespace qv::core {

constexpr std::size_t kMaxXmlNesting = 256;

// The deepest element nesting of the text as TinyXML would see it, counted
// up to the first NUL (where TinyXML stops too) and not beyond limit + 1.
// Comments, CDATA sections, declarations and other "<!" or "<?" markup hold
// no elements; quoted attribute values may hold '>'.
inline std::size_t xmlNestingDepth(const char* text, std::size_t limit = kMaxXmlNesting) {
    std::size_t depth = 0, deepest = 0;
    const char* p = text;
    auto skipPast = [&p](const char* end) {
        const char* found = std::strstr(p, end);
        p = found ? found + std::strlen(end) : p + std::strlen(p);
    };
    while ((p = std::strchr(p, '<')) != nullptr) {
        if (std::strncmp(p, "<!--", 4) == 0) {
            p += 4;
            skipPast("-->");
        } else if (std::strncmp(p, "<![CDATA[", 9) == 0) {
            p += 9;
            skipPast("]]>");
        } else if (p[1] == '/') {
            if (depth > 0) --depth;
            skipPast(">");
        } else if (!(std::isalpha(static_cast<unsigned char>(p[1])) || p[1] == '_' ||
                     static_cast<unsigned char>(p[1]) >= 0x80)) {
            // Not an element name: markup TinyXML keeps as an unknown node.
            ++p;
            skipPast(">");
        } else {
            // A start tag: to its '>' outside quotes; "/>" closes it at once.
            char previous = 0;
            for (++p; *p && *p != '>'; ++p) {
                if (*p == '"' || *p == '\'') {
                    const char* close = std::strchr(p + 1, *p);
                    p = close ? close : p + std::strlen(p) - 1;
                }
                if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') previous = *p;
            }
            if (*p == '>' && previous != '/' && ++depth > deepest) {
                deepest = depth;
                if (deepest > limit) return deepest;
            }
            if (*p) ++p;
        }
    }
    return deepest;
}

// The most memory TinyXML takes to parse the text (on 64 bits: an element
// and the text before it 384 bytes each '<', an attribute 160 each '=',
// the strings three times their bytes while they grow), above what it was
// measured to take on every shape (an empty element takes 224 bytes, one of
// an attribute 351, one after a text 351, a text of 20 MB 31 MB).
inline std::uint64_t xmlParseMemoryBound(const std::string& text) {
    std::uint64_t marks = 0, equals = 0;
    for (const char c : text) {
        marks += c == '<';
        equals += c == '=';
    }
    return marks * 384 + equals * 160 + 3 * std::uint64_t(text.size()) + 4096;
}

// Parses the text into the document after checking its nesting; a deeper
// text throws std::runtime_error naming the file and is not parsed. TinyXML
// holds several times a text's bytes: a text there is not the memory to
// parse throws qv::platform::DataFileRefused (a std::runtime_error) naming
// the file and what was made ("scene.xml: the memory ran out while parsing
// its 60000000 bytes of XML"), which each reader says as it says the file's
// other errors, not std::bad_alloc ending whatever read it. TinyXML links an
// element to its parent only once it is parsed whole, so what it made of a
// text memory ran out on is lost to the process (the library gives no way
// to reach it) and the next reader would find no memory left: room for the
// most the parse may take (xmlParseMemoryBound) is asked for first and
// given back at once (address space only, no page of it touched), and a
// text without it is refused unparsed, losing nothing. Should the memory
// run out all the same, a reserve taken before the parse, given back then,
// leaves room to say it.
inline void parseXml(TiXmlDocument& document, const std::string& text, const std::string& fileName) {
    if (xmlNestingDepth(text.c_str()) > kMaxXmlNesting) {
        throw std::runtime_error(fileName + ": XML elements nested deeper than " + std::to_string(kMaxXmlNesting) +
                                 " levels");
    }
    const auto ranOut = [&] {
        return qv::platform::DataFileRefused(
            fileName, qv::platform::memoryRanOutText("parsing its " + std::to_string(text.size()) + " bytes of XML"));
    };
    const std::uint64_t most = xmlParseMemoryBound(text);
    void* const room =
        most <= std::numeric_limits<std::size_t>::max() ? ::operator new(std::size_t(most), std::nothrow) : nullptr;
    if (!room) throw ranOut();
    ::operator delete(room);
    constexpr std::size_t reserveBytes = 64 * 1024;
    std::unique_ptr<char[]> reserve;
    try {
        reserve = std::make_unique<char[]>(reserveBytes);
        document.Parse(text.c_str());
    } catch (const std::bad_alloc&) {
        reserve.reset();
        document.Clear();
        throw ranOut();
    }
}

// Where and why TinyXML found a parsed text not to be XML, for an error that
// names the file: "line 3, column 12: Error reading end tag" (without the
// place when TinyXML gives none).
inline std::string xmlErrorText(const TiXmlDocument& document) {
    std::string place;
    if (document.ErrorRow() > 0)
        place = "line " + std::to_string(document.ErrorRow()) + ", column " + std::to_string(document.ErrorCol()) + ": ";
    std::string description = document.ErrorDesc() ? document.ErrorDesc() : "";
    // TinyXML ends its descriptions with a full stop; callers go on after them.
    if (!description.empty() && description.back() == '.') description.pop_back();
    return place + (description.empty() ? "not XML" : description);
}

}  // namespace qv::core
