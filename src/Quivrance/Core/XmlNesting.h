#pragma once
// TinyXML parses, prints and frees elements recursively, one level of the C
// stack per level of nesting: a file of 50,000 nested elements would end the
// process. It also checks each attribute of an element against all the
// earlier ones, so one element of 100,000 attributes (1.1 MB) took 49 s.
// Every XML text is measured before it is parsed, and a deeper text, one
// with an element of more attributes, or one whose elements together make
// more pairs of attributes than its size allows, is refused. No game data
// comes near these caps (exporters write a few to a few dozen attributes
// an element); the scene loader and the struct walks recurse over the same
// trees and stay shallow with it.
//
// Header only: the archive tools read index files without linking the engine
// (only the platform's files, for the refusal of a text memory ran out on).
#include <tinyxml.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <strings.h>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "Platform/Files/DataSizeBounds.h"

namespace qv::core {

constexpr std::size_t kMaxXmlNesting = 256;
constexpr std::size_t kMaxXmlAttributes = 4096;

// TinyXML's checks of attributes over the whole text: 48 elements of 4096
// attributes (1 MB) took it 2.5 s, where it parses a MB of honest XML in a
// tenth of that. A text may hold the pairs of one element of the most
// attributes and 8 a byte besides: honest elements of a dozen attributes
// give fewer than 2 a byte.
constexpr std::uint64_t kXmlAttributePairsPerByte = 8;

// What a text costs TinyXML: its deepest nesting of elements holding content
// (an empty "<e/>" takes no level), the most attributes of one element, and
// the pairs of attributes of each element summed over the text (TinyXML
// compares each with those before it in its element).
struct XmlShape {
    std::size_t depth = 0;
    std::size_t attributes = 0;
    std::uint64_t attributePairs = 0;
};

inline std::uint64_t xmlAttributePairsBound(std::size_t textBytes) {
    return std::uint64_t(kMaxXmlAttributes) * (kMaxXmlAttributes - 1) / 2 + kXmlAttributePairsPerByte * textBytes;
}

// The text's shape as TinyXML reads it, read as TinyXML tokenizes it, up to
// where TinyXML would stop (the first NUL, text outside the root, an error:
// it parses nothing after one) and not beyond one past a limit. The reading
// must follow TinyXML's, or markup hides from the count: quoted values hold
// '>', '<', '=' and quotes of the other kind; comments and CDATA are read
// byte by byte to their end, but texts, quoted values and the values of a
// declaration go by characters, and in UTF-8 (a text starting with a byte
// order mark, or whose first declaration names UTF-8 or no encoding) a lead
// byte takes the bytes after it, whatever they are, a quote or a '<' too.
// Where TinyXML fails on what the scan leaves unchecked (an end tag naming
// another element, an attribute named twice) the reading goes on, which can
// only count more.
inline XmlShape xmlShape(const char* text, std::size_t depthLimit = kMaxXmlNesting,
                         std::size_t attributeLimit = kMaxXmlAttributes) {
    enum class Encoding { unknown, utf8, legacy } encoding = Encoding::unknown;
    const auto byte = [](const char* at) { return static_cast<unsigned char>(*at); };
    const auto isSpace = [&](const char* at) { return std::isspace(byte(at)) != 0; };
    // TinyXML takes any byte from 127 up for a letter.
    const auto isNameStart = [&](const char* at) { return byte(at) >= 127 || std::isalpha(byte(at)) || *at == '_'; };
    const auto isNameByte = [&](const char* at) {
        return isNameStart(at) || std::isdigit(byte(at)) || *at == '-' || *at == '.' || *at == ':';
    };
    const auto isByteOrderMark = [&](const char* at) {
        return byte(at) == 0xEF && ((byte(at + 1) == 0xBB && byte(at + 2) == 0xBF) ||
                                    (byte(at + 1) == 0xBF && (byte(at + 2) == 0xBE || byte(at + 2) == 0xBF)));
    };
    const auto startsWith = [](const char* at, const char* word, bool anyCase) {
        const std::size_t length = std::strlen(word);
        return (anyCase ? strncasecmp(at, word, length) : std::strncmp(at, word, length)) == 0;
    };

    XmlShape shape;
    std::size_t depth = 0;
    const char* p = text;
    const auto skipSpace = [&] {
        while (*p) {
            if (encoding == Encoding::utf8 && isByteOrderMark(p))
                p += 3;
            else if (isSpace(p))
                ++p;
            else
                break;
        }
    };
    const auto skipName = [&] {
        if (!isNameStart(p)) return false;
        while (isNameByte(p)) ++p;
        return true;
    };
    // One character of a text: its bytes in UTF-8, an entity's (kept in
    // `decoded` as TinyXML decodes it outside UTF-8) or one byte; false
    // where TinyXML fails.
    const auto skipCharacter = [&](std::string* decoded) {
        const int length = encoding == Encoding::utf8 ? TiXmlBase::utf8ByteTable[byte(p)] : 1;
        if (length == 0) return false;
        if (length > 1) {
            for (int i = 0; i < length; ++i)
                if (!*p++) return false;  // TinyXML reads past the text's end
            return true;
        }
        if (*p == '&' && p[1] == '#' && p[2]) {
            const bool hex = p[2] == 'x';
            const char* end = std::strchr(p + (hex ? 3 : 2), ';');
            if (!end) return false;
            unsigned long code = 0;
            unsigned scale = 1;
            for (const char* digit = end - 1; *digit != (hex ? 'x' : '#'); --digit, scale *= hex ? 16 : 10) {
                const int c = byte(digit);
                if (std::isdigit(c))
                    code += scale * unsigned(c - '0');
                else if (hex && std::isxdigit(c))
                    code += scale * unsigned(std::tolower(c) - 'a' + 10);
                else
                    return false;
            }
            if (decoded) *decoded += char(code);
            p = end + 1;
            return true;
        }
        static const char* const named[][2] = {{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
        for (const auto& entity : named) {
            if (startsWith(p, entity[0], false)) {
                if (decoded) *decoded += entity[1];
                p += std::strlen(entity[0]);
                return true;
            }
        }
        if (decoded) *decoded += *p;
        ++p;
        return true;
    };
    // Past the end: byte by byte, or by characters; false at the text's end.
    const auto skipPast = [&](const char* end, bool byCharacters, std::string* decoded = nullptr) {
        const std::size_t length = std::strlen(end);
        while (*p && !(*p == *end && std::strncmp(p, end, length) == 0)) {
            // Only an entity, or a lead byte in UTF-8, is more than its byte.
            if (byCharacters && (*p == '&' || (encoding == Encoding::utf8 && byte(p) >= 0x80))) {
                if (!skipCharacter(decoded)) return false;
            } else {
                if (decoded) *decoded += *p;
                ++p;
            }
        }
        if (!*p) return false;
        p += length;
        return true;
    };
    // name, '=' and a value quoted or bare; false where TinyXML fails.
    const auto skipAttribute = [&](std::string* value) {
        if (!skipName()) return false;
        skipSpace();
        if (*p != '=') return false;
        ++p;
        skipSpace();
        if (*p == '"' || *p == '\'') {
            const char quote[] = {*p++, 0};
            if (!skipPast(quote, true, value)) return false;
        } else {
            for (; *p && !isSpace(p) && *p != '/' && *p != '>'; ++p) {
                if (*p == '"' || *p == '\'') return false;
                if (value) *value += *p;
            }
        }
        return *p != 0;
    };
    // A declaration: "<?xml" and values that may hold '>'; the first at the
    // top sets the encoding when no byte order mark did.
    const auto skipDeclaration = [&] {
        const bool setsEncoding = depth == 0 && encoding == Encoding::unknown;
        std::string named;
        for (p += 5; *p;) {
            if (*p == '>') {
                ++p;
                if (setsEncoding) {
                    const char* name = named.c_str();
                    encoding = !*name || startsWith(name, "UTF-8", true) || startsWith(name, "UTF8", true)
                                   ? Encoding::utf8
                                   : Encoding::legacy;
                }
                return true;
            }
            skipSpace();
            if (startsWith(p, "encoding", true)) {
                named.clear();
                if (!skipAttribute(&named)) return false;
            } else if (startsWith(p, "version", true) || startsWith(p, "standalone", true)) {
                if (!skipAttribute(nullptr)) return false;
            } else {
                while (*p && *p != '>' && !isSpace(p)) ++p;
            }
        }
        return false;
    };

    if (isByteOrderMark(text) && byte(text + 1) == 0xBB) encoding = Encoding::utf8;
    for (skipSpace(); *p; skipSpace()) {
        bool read = true;
        if (*p != '<') {
            if (depth == 0) break;  // TinyXML stops at a text outside the root
            read = skipPast("<", true);
            --p;
        } else if (p[1] == '/') {
            read = skipPast(">", false);
            if (depth > 0) --depth;
        } else if (startsWith(p, "<?xml", true)) {
            read = skipDeclaration();
        } else if (startsWith(p, "<!--", false)) {
            p += 4;
            read = skipPast("-->", false);
        } else if (startsWith(p, "<![CDATA[", false)) {
            p += 9;
            read = skipPast("]]>", false);
        } else if (p[1] != '!' && isNameStart(p + 1)) {
            // An element: its name, its attributes, then "/>" or '>' and content.
            ++p;
            skipSpace();
            if (!skipName()) break;
            std::size_t attributes = 0;
            for (skipSpace(); *p != '/' && *p != '>'; skipSpace()) {
                if (!skipAttribute(nullptr)) return shape;
                shape.attributePairs += attributes;
                if (++attributes > shape.attributes) {
                    shape.attributes = attributes;
                    if (attributes > attributeLimit) return shape;
                }
            }
            if (*p == '/') {
                if (p[1] != '>') break;
                p += 2;
            } else {
                ++p;
                if (++depth > shape.depth) {
                    shape.depth = depth;
                    if (depth > depthLimit) return shape;
                }
            }
        } else {
            // Other markup, kept as an unknown node to its '>'.
            read = skipPast(">", false);
        }
        if (!read) break;
    }
    return shape;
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

// How much of the text TinyXML may read: up to its first NUL, where TinyXML
// stops, but that it steps over a character of several bytes (in UTF-8) by
// the length its first byte gives, whatever follows: over the NUL at the end
// of the text's block and on into what lies past it, or over a NUL within
// the text and on into the bytes after it, which the shape's count, stopping
// at the NUL, never saw (elements nested 100,000 deep there ended the
// process).
inline std::size_t xmlReadableLength(const std::string& text) { return std::strlen(text.c_str()); }

// The most bytes past the readable length TinyXML steps to: from a first
// byte of four just before it.
constexpr std::size_t kXmlCharacterOverrun = 3;

// Whether one of the last bytes before the first NUL begins a character its
// first byte says runs past there. Only where TinyXML reads a text, a
// quoted value or a declaration's value by characters does it step so, and
// reaching the end there it fails as on any text cut short; a name or a tag
// is read byte by byte, so a text in another encoding (Latin-1: "</café>")
// ending so parses whole.
inline bool xmlCharacterRunsPastTheEnd(const std::string& text) {
    const std::size_t end = xmlReadableLength(text);
    for (std::size_t back = 1; back <= kXmlCharacterOverrun && back <= end; ++back)
        if (std::size_t(TiXmlBase::utf8ByteTable[static_cast<unsigned char>(text[end - back])]) > back) return true;
    return false;
}

// Parses the text into the document after checking its shape; a deeper
// text, one with an element of more attributes or more pairs of them in
// all, throws std::runtime_error naming the file and is not parsed. TinyXML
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
inline void parseXml(TiXmlDocument& document, const std::string& whole, const std::string& fileName) {
    // A text TinyXML would read past the end of is given to it to its first
    // NUL with NULs after it to step onto (xmlCharacterRunsPastTheEnd);
    // every other text as it is, uncopied.
    const std::size_t textBytes = xmlReadableLength(whole);
    const bool runsPast = xmlCharacterRunsPastTheEnd(whole);
    const std::string padded =
        runsPast ? whole.substr(0, textBytes) + std::string(kXmlCharacterOverrun, '\0') : std::string();
    const std::string& text = runsPast ? padded : whole;
    const XmlShape shape = xmlShape(text.c_str());
    if (shape.depth > kMaxXmlNesting) {
        throw std::runtime_error(fileName + ": XML elements nested deeper than " + std::to_string(kMaxXmlNesting) +
                                 " levels");
    }
    if (shape.attributes > kMaxXmlAttributes) {
        throw std::runtime_error(fileName + ": an XML element with more than " + std::to_string(kMaxXmlAttributes) +
                                 " attributes");
    }
    const std::uint64_t pairsBound = xmlAttributePairsBound(textBytes);
    if (shape.attributePairs > pairsBound) {
        throw std::runtime_error(fileName + ": XML elements of too many attributes, " +
                                 std::to_string(shape.attributePairs) +
                                 " pairs of attributes within elements, more than the " + std::to_string(pairsBound) +
                                 " a text of " + std::to_string(textBytes) + " bytes may hold");
    }
    const auto ranOut = [&] { return qv::platform::ranOutParsing(fileName, whole.size(), "XML"); };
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
