// Nesting and attributes of XML texts measured before TinyXML parses them.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <random>

#include "Quivrance/Core/XmlNesting.h"
#include "tests/support/WithinMoreMemory.h"

using qv::core::xmlShape;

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
    for (const Case& c : cases) EXPECT_EQ(xmlShape(c.text.c_str()).depth, c.depth) << c.text;
    // The scan stops one past the limit, however deep the text goes.
    EXPECT_EQ(xmlShape(nested(100000).c_str()).depth, 257u);
}

std::string withAttributes(std::size_t count, const std::string& value = "'1'") {
    std::string text = "<e";
    for (std::size_t i = 0; i < count; ++i) text += " a" + std::to_string(i) + "=" + value;
    return text + "/>";
}

// What TinyXML made of a text: its deepest element and most attributes.
void tinyXmlShape(const TiXmlNode& node, std::size_t level, std::size_t& depth, std::size_t& attributes,
                  std::uint64_t* pairs = nullptr) {
    if (const TiXmlElement* element = node.ToElement()) {
        depth = std::max(depth, ++level);
        std::size_t count = 0;
        for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next()) ++count;
        attributes = std::max(attributes, count);
        if (pairs && count > 0) *pairs += std::uint64_t(count) * (count - 1) / 2;
    }
    for (const TiXmlNode* child = node.FirstChild(); child; child = child->NextSibling())
        tinyXmlShape(*child, level, depth, attributes, pairs);
}

TEST(XmlNesting, CountsAttributesAsTinyXmlReadsThem) {
    const std::string deep = nested(300);
    struct Case {
        std::string text;
        std::size_t attributes, depth;
    } cases[] = {
        {"<e/>", 0, 0},
        {"<e a='1' b=\"2\"/>", 2, 0},
        {"<e a='1'b='2'c = \"3\"></e>", 3, 1},
        {"<e a='x=1 y=2' b=\"<f c='3'>\" c=\"it's\" d='\"q=\"'/>", 4, 0},
        {"<e a=1=2 b=x/>", 2, 0},  // bare values run to a space, '/' or '>'
        {"<e><!-- <f a='1' b='2'> --><![CDATA[<f a='1' b='2'>]]>x=1</e>", 0, 1},
        {"<?xml version='1.0' encoding='a=b'?><!DOCTYPE e a='1' b='2'><e a='1'/>", 1, 0},
        {"<e a='1' a2='2' b x='3' y='4'/>", 2, 0},  // TinyXML stops at the bare name
        {"<e a='1'/> text <f a='1' b='2'/>", 1, 0},  // and at text outside the root
        {"<\x7f a='1'><\x7f></\x7f></\x7f>", 1, 2},  // DEL is a name byte to TinyXML
        // In UTF-8 a lead byte takes the quote or '<' after it: what looks
        // quoted or text is markup to TinyXML, and the other way round.
        {"<?xml version='1.0'?><e a=\"\xC3\" _='\" b=\"1\" c=\"1\" d=\"1\"'/>", 4, 0},
        {"\xEF\xBB\xBF<r a=\"\xC3\" _='\">" + deep + "'/>", 1, 257},
        {"<?xml encoding=\"&#85;TF-8\"?><r>\xC3<b x=\"" + deep + "\"></r>", 1, 257},
        {"<?xml version='1.0' encoding='latin1'?><e a=\"\xC3\" _='\" b=\"1\" c=\"1\"'/>", 2, 0},
        {"<?xml version=\"><b x='\"?>" + deep + "'>", 1, 257},  // declarations' values hold '>'
        {withAttributes(4096), 4096, 0},
        {withAttributes(100000), 4097, 0},  // the scan stops one past the limit
    };
    for (const Case& c : cases) {
        const qv::core::XmlShape shape = xmlShape(c.text.c_str());
        EXPECT_EQ(shape.attributes, c.attributes) << c.text.substr(0, 120);
        EXPECT_EQ(shape.depth, c.depth) << c.text.substr(0, 120);
    }
}

// Texts made of the pieces where a reading could part from TinyXML's: the
// scan counts what TinyXML made of them through the game's reader, and
// never less; NULs and lead bytes cut short are among the pieces, where the
// reader stops TinyXML at the first NUL as the scan stops.
TEST(XmlNesting, ShapeAgreesWithTinyXmlOnGeneratedTexts) {
    const std::vector<std::string> pieces = {
        "<e",  "<f", ">", "/>", "</e>", "</f>", " ", "\n", "=", "'", "\"", "<", "/", "x=1=2", "text", "&#x41;", "&amp;",
        "\xC3", "\xE2\x82", "\xF0", "\xEF\xBB\xBF", "\x7f", std::string(1, '\0'), std::string("\xC3\0", 2),
        // Markup behind a NUL a lead byte takes: TinyXML would read on to it.
        "<g><g>", "<!--", "-->", "<![CDATA[", "]]>", "<!DOCTYPE e>", "<?xml version='1.0'?>",
        "<?xml encoding='latin1'?>", "<?xml version=\"'>\"?>"};
    std::mt19937 random(103);
    std::size_t accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        // Half the texts in UTF-8 from their start, where TinyXML steps by characters.
        std::string text = random() % 2 ? "\xEF\xBB\xBF" : "";
        const int length = 1 + int(random() % 40);
        for (int i = 0; i < length; ++i) {
            const std::size_t pick = random() % (pieces.size() + 4);
            // A fresh attribute, quoted either way, most often.
            text += pick < pieces.size() ? pieces[pick]
                                         : " a" + std::to_string(i) + (pick % 2 ? "='v'" : "=\"v\"");
        }
        TiXmlDocument document;
        qv::core::parseXml(document, text, "generated.xml");
        std::size_t depth = 0, attributes = 0;
        std::uint64_t pairs = 0;
        tinyXmlShape(document, 0, depth, attributes, &pairs);
        const qv::core::XmlShape shape = xmlShape(text.c_str());
        // TinyXML's tree holds empty elements, which take no level.
        EXPECT_LE(depth, shape.depth + 1) << text;
        EXPECT_LE(attributes, shape.attributes) << text;
        EXPECT_LE(pairs, shape.attributePairs) << text;
        if (!document.Error()) {
            ++accepted;
            EXPECT_LE(shape.depth, depth) << text;
            EXPECT_EQ(shape.attributes, attributes) << text;
            EXPECT_EQ(shape.attributePairs, pairs) << text;
        }
    }
    EXPECT_GT(accepted, 1000u);
}

// In UTF-8 TinyXML steps over a character of several bytes by the length
// its first byte gives, over a NUL too, and reads on past it: markup behind
// a NUL that the shape's count (which stops there, where TinyXML stops
// otherwise) never saw. TinyXML is given the text to the NUL with NULs
// after it to step onto, and fails there as on a text cut short; whole
// characters are read as before.
TEST(XmlNesting, TinyXmlReadsNoFurtherThanTheShapeIsCounted) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string nul(1, '\0');
    for (const std::string& hidden :
         {bom + "<a>\xC3" + nul + nested(300), bom + "<a>\xE2\x82" + nul + nested(300),
          "<?xml version='1.0'?><a>x\xF0" + nul + "\x80\x80" + nested(300),
          bom + "<a b=\"x\xC3" + nul + "\"" + withAttributes(5000).substr(2)}) {
        TiXmlDocument document;
        ASSERT_NO_THROW(qv::core::parseXml(document, hidden, "hidden.xml")) << hidden.substr(0, 40);
        std::size_t depth = 0, attributes = 0;
        tinyXmlShape(document, 0, depth, attributes);
        EXPECT_TRUE(document.Error()) << hidden.substr(0, 40);
        EXPECT_LE(depth, 2u) << hidden.substr(0, 40);
        EXPECT_LE(attributes, 1u) << hidden.substr(0, 40);
    }
    for (const std::string& whole : {bom + "<a>\xC3\xA9</a>", bom + "<a>\xE2\x82\xAC</a>" + nul + "\xC3",
                                     bom + "<a/>\xF0\x9F\x98\x80", std::string("<a b='\xC3'>\x7F</a>\n")}) {
        TiXmlDocument document;
        qv::core::parseXml(document, whole, "whole.xml");
        EXPECT_FALSE(document.Error()) << whole;
        ASSERT_NE(document.RootElement(), nullptr) << whole;
        EXPECT_EQ(document.RootElement()->ValueStr(), "a");
    }
}

TEST(XmlNesting, ElementsOfTooManyAttributesAreRefusedNamingTheFile) {
    TiXmlDocument document;
    qv::core::parseXml(document, withAttributes(4096, "'a=\"<b>\"'"), "fine.xml");
    ASSERT_FALSE(document.Error()) << document.ErrorDesc();
    EXPECT_STREQ(document.RootElement()->Attribute("a4095"), "a=\"<b>\"");
    // The larger took TinyXML 12 s; the scan takes milliseconds.
    for (const std::string& text : {withAttributes(4097), withAttributes(50000, "\"x=1 y=2\"")}) {
        try {
            TiXmlDocument many;
            qv::core::parseXml(many, text, "many.xml");
            ADD_FAILURE() << "an element of " << text.size() << " bytes of attributes was parsed";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "many.xml: an XML element with more than 4096 attributes");
        }
    }
}

// TinyXML's checks of attributes add up over elements: 48 elements of 4096
// attributes (1 MB) took it 2.5 s. Elements of a few dozen pass however
// many there are; one of 4096 passes in any text.
TEST(XmlNesting, TextsOfTooManyAttributePairsAreRefusedNamingTheFile) {
    const auto elements = [](std::size_t count, std::size_t attributes) {
        std::string text = "<r>";
        for (std::size_t i = 0; i < count; ++i) text += withAttributes(attributes);
        return text + "</r>";
    };
    for (const std::string& text : {elements(10000, 64), elements(1, 4096), elements(1000, 10) + elements(1, 4096)}) {
        TiXmlDocument document;
        qv::core::parseXml(document, text, "fine.xml");
        EXPECT_FALSE(document.Error()) << document.ErrorDesc();
    }
    const std::string many = elements(48, 4096);
    ASSERT_EQ(xmlShape(many.c_str()).attributePairs, 48u * 4096 * 4095 / 2);
    try {
        TiXmlDocument document;
        qv::core::parseXml(document, many, "many.xml");
        ADD_FAILURE() << "48 elements of 4096 attributes were parsed";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "many.xml: XML elements of too many attributes, 402554880 pairs of attributes within elements, "
                  "more than the " + std::to_string(8386560 + 8 * many.size()) + " a text of " +
                      std::to_string(many.size()) + " bytes may hold");
    }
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


// TinyXML steps over a character of several bytes by the length its first
// byte gives, whatever follows: on a text whose last bytes begin a character
// cut short it read past the text's end (valgrind and the address sanitizer:
// invalid reads in TiXmlBase::ReadText). Such a text is given to it with
// NULs to step onto, and fails where it reads that character; where it does
// not (a name, a tag or what follows the root), the text is read as TinyXML
// reads it alone.
TEST(XmlNesting, TextsEndingInsideACharacterAreReadNoFurtherThanTheirEnd) {
    // Long enough for std::string to hold each text in a block of its own,
    // where reading past it is seen.
    const std::string bom = "\xEF\xBB\xBF<!-- a comment -->";
    const struct {
        std::string text;
        bool runsPast;
        bool parses;
    } cases[] = {
        {bom + "<a>\xC3", true, false},
        {bom + "<a b=\"\xF0", true, false},
        {bom + "<a b=\"\xF0\x9F\x98", true, false},
        {bom + "<a \xE2\x82", true, false},
        {bom + "<a>\xEF", true, false},
        {bom + "<a>\xF0\x9F\x98\xC3", true, false},
        {bom + "<a>\xF0\xF0\xF0\xF0\xF0", true, false},
        {std::string("<?xml version=\"1.0\"?><a>x</a>\xF4\x8F\xBF"), true, true},
        // TinyXML stops at the first NUL: a character cut there is cut.
        {bom + std::string("<a>\xC3\0</a>", 9), true, false},
        {bom + std::string("<a>x\0\xC3", 6), false, false},
        // Whole characters, and bytes that begin none, are kept.
        {bom + "<a>\xC3\xA9</a>", false, true},
        {bom + "<a>\xE2\x82\xAC</a>\n", false, true},
        {bom + "<a/>\xF0\x9F\x98\x80", false, true},
        {bom + "<a>\xA9\xBF\x80", false, false},
        {std::string("<a>\x7F</a>"), false, true},
        {std::string("\xC3"), true, false},
        {std::string(), false, false},
        // Latin-1, in TinyXML's legacy reading or its UTF-8 one: names and
        // tags are read byte by byte, bytes after the root not at all.
        {std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><canci\xF3n>x</canci\xF3n>"), true, true},
        {std::string("<?xml version=\"1.0\"?><Cl\xE9 a='1'>1</Cl\xE9>"), true, true},
        {std::string("<caf\xE9>\xE9</caf\xE9>\xE9"), true, true},
        {std::string("<x\xF4>1</x\xF4>\n"), true, true},
        {std::string("<a>caf\xE9</a>\xC3"), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(qv::core::xmlCharacterRunsPastTheEnd(c.text), c.runsPast);
        const std::string exact(c.text.data(), c.text.size());  // a block of its size, not of a sum's
        TiXmlDocument document;
        EXPECT_NO_THROW(qv::core::parseXml(document, exact, "cut.xml"));
        EXPECT_EQ(!document.Error(), c.parses) << qv::core::xmlErrorText(document);
        if (!c.parses) continue;
        TiXmlDocument alone;
        alone.Parse(c.text.c_str());
        ASSERT_FALSE(alone.Error());
        TiXmlPrinter read, readAlone;
        document.Accept(&read);
        alone.Accept(&readAlone);
        EXPECT_EQ(std::string(read.CStr()), std::string(readAlone.CStr()));
    }
    // Honest texts: whole characters at the end, with and without a byte
    // order mark, read as they are.
    for (const char* whole : {"\xEF\xBB\xBF<a>caf\xC3\xA9</a>", "<a>caf\xC3\xA9</a>\n",
                                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>caf\xC3\xA9</a>"}) {
        TiXmlDocument document;
        qv::core::parseXml(document, whole, "whole.xml");
        EXPECT_FALSE(document.Error()) << whole;
        ASSERT_NE(document.RootElement(), nullptr) << whole;
        EXPECT_STREQ(document.RootElement()->GetText(), "caf\xC3\xA9") << whole;
    }
}

}  // namespace
