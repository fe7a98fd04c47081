// Nesting of XML texts measured before TinyXML parses them.
#include <gtest/gtest.h>

#include <iostream>

#include "Quivrance/Core/XmlNesting.h"
#include "tests/support/WithinMoreMemory.h"

using qv::core::xmlNestingDepth;

namespace {

std::string nested(std::size_t levels, const std::string& inner = "") {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i) text += "<e a=\"1\">";
    text += inner;
    for (std::size_t i = 0; i < levels; ++i) text += "</e>";
    return text;
}

TEST(XmlNesting, CountsElementsAsTinyXmlSeesThem) {
    struct Case {
        std::string text;
        std::size_t depth;
    } cases[] = {
        {"", 0},
        {"<a/>", 0},
        {"<a><b/><c></c></a>", 2},
        {"<a><b x='>' y=\"/>\"><c/></b></a>", 2},
        {"<?xml version=\"1.0\"?><!DOCTYPE a><a><!-- <b><c><d> --><b/></a>", 1},
        {"<a><![CDATA[<b><c><d>]]></a>", 1},
        {"<a>1 < 2 <1 and 3 > 2</a>", 1},
        {"<a/ ><b\n/>", 0},
        {"<a><b><c>", 3},  // unclosed: TinyXML still nests them while parsing
        {std::string("<a>\0<b><c>", 10), 1},
        {nested(256), 256},
    };
    for (const Case& c : cases) EXPECT_EQ(xmlNestingDepth(c.text.c_str()), c.depth) << c.text;
    // The scan stops one past the limit, however deep the text goes.
    EXPECT_EQ(xmlNestingDepth(nested(100000).c_str()), 257u);
}

TEST(XmlNesting, DeepTextsAreRefusedNamingTheFile) {
    TiXmlDocument document;
    qv::core::parseXml(document, nested(256, "x"), "fine.xml");
    EXPECT_EQ(document.RootElement()->ValueStr(), "e");
    try {
        TiXmlDocument deep;
        qv::core::parseXml(deep, nested(50000), "deep.xml");
        FAIL() << "a 50,000-level text was parsed";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "deep.xml: XML elements nested deeper than 256 levels");
    }
}

}  // namespace

namespace {

// TinyXML holds several times a text's bytes: memory running out while it
// parses one (a description of 32 MB under a memory limit) is said as that
// file and what was being made, as a std::runtime_error each reader says as
// the file's other errors, not as std::bad_alloc ending the launch. What
// TinyXML made of a text it ran out of memory on is lost to the process, so
// such a text is refused before it is parsed: the memory stays for the
// readers after it (the text said again as itself, a text that fits
// parsed); the parse that ran out had taken all of it.
TEST(XmlNesting, MemoryRunningOutWhileATextIsParsedIsSaidAsThatFile) {
    if (!qvtest::addressSpaceLimitsApply()) GTEST_SKIP() << "a sanitizer's runtime does not run under an address-space limit";
    std::string text = "<r>";
    while (text.size() < (32u << 20)) text += "<e a=\"1\"/>";
    text += "</r>";
    std::string fits = "<r>";
    while (fits.size() < (256u << 10)) fits += "<e a=\"1\"/>";
    fits += "</r>";
    EXPECT_EXIT(qvtest::exitWithinMoreMemory(64ull << 20,
                                             [&] {
                                                 for (int time = 0; time < 2; ++time) {
                                                     TiXmlDocument document;
                                                     try {
                                                         qv::core::parseXml(document, text, "vast.xml");
                                                         return 1;
                                                     } catch (const std::runtime_error& error) {
                                                         std::cerr << error.what() << std::endl;
                                                     } catch (const std::bad_alloc&) {
                                                         return 2;
                                                     }
                                                 }
                                                 try {
                                                     ::operator delete(::operator new(48u << 20));
                                                     TiXmlDocument document;
                                                     qv::core::parseXml(document, fits, "fits.xml");
                                                     return document.Error() ? 3 : 0;
                                                 } catch (const std::exception&) {
                                                     return 4;
                                                 }
                                             }),
                testing::ExitedWithCode(0),
                "vast.xml: the memory ran out while parsing its " + std::to_string(text.size()) +
                    " bytes of XML\nvast.xml: the memory ran out while parsing its " + std::to_string(text.size()) +
                    " bytes of XML");
}

}  // namespace
