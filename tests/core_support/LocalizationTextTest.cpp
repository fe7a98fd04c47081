/*
 * Tests the localization helpers. expandVariables replaces names quoted between \1 delimiters in
 * UTF-16 text with values from a map, expands names quoted inside those values in turn, and
 * reports any bound it hits. The other tests cover swapping language suffixes in file names,
 * stripping a leading byte order mark, and strict and lenient conversion between UTF-8 and UTF-16.
 */
#include <gtest/gtest.h>

#include "Quivrance/Core/LocalizationText.h"
#include "Quivrance/Core/Utf16.h"

using namespace qv::core;

TEST(LocalizationText, ExpandsQuotedVariables) {
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    };
    // For the "half" case, "<\1" is inserted first. Its trailing delimiter then pairs with the one
    // after "who", so the rest reads "<" + "Ann" + ".".
    const Case cases[] = {
        {u"Hello \\1who\\1.", u"Hello Ann."},
        {u"\\1who\\1\\1count\\1", u"Ann3"},
        {u"no variables", u"no variables"},
        {u"open \\1who", u"open \\1who"},  // no closing delimiter: left as written
        {u"\\1city\\1!", u"Z\u00FCrich!"},
        // Variables quoted inside values are expanded in turn.
        {u"[\\1greeting\\1]", u"[Hello Ann from Z\u00FCrich]"},
        {u"\\1chain\\1", u"Ann3"},
        // A value's open delimiter pairs with the next one of the text.
        {u"\\1half\\1who\\1.", u"<Ann."},
    };
    for (const Case& c : cases) {
        // The map is rebuilt for every case because expandVariables may add to it: an unknown name
        // is inserted with an empty value.
        LocalizationVariables variables{{"who", "Ann"},
                                        {"count", "3"},
                                        {"city", "Z\xC3\xBCrich"},
                                        {"greeting", "Hello \\1who\\1 from \\1city\\1"},
                                        {"chain", "\\1who\\1\\1count\\1"},
                                        {"half", "<\\1"}};
        const ExpandedText expanded = expandVariables(c.text, variables);
        EXPECT_EQ(expanded.text, c.expected) << utf16ToUtf8(c.text);
        EXPECT_EQ(expanded.problem, "") << utf16ToUtf8(c.text);
    }
}

TEST(LocalizationText, UnknownVariableBecomesEmptyAndIsAdded) {
    LocalizationVariables variables;
    EXPECT_EQ(expandVariables(u"Hello \\1who\\1.", variables).text, u"Hello .");
    ASSERT_EQ(variables.count("who"), 1u);
    EXPECT_EQ(variables["who"], "");
}

std::string repeated(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}

// Values that quote themselves or each other would expand for ever (or
// double at every level): the expansion stops at its bounds, says which, and
// leaves the rest as written.
TEST(LocalizationText, SelfQuotingValuesStopAtTheBounds) {
    struct Case {
        const char* name;
        LocalizationVariables variables;
        const char* problem;
    };
    // Each case expands "a \1v\1 b". In the fan-out case, 40 quotes of w, each quoting x 40 times,
    // need 1600 insertions, which is past the 1000 allowed. In the long-value case, v alone fills
    // maxExpandedLength, so "a " and " b" around it would pass the bound.
    const Case cases[] = {
        {"a value naming itself", {{"v", "<\\1v\\1>"}}, "variables quoted inside values nest more than 16 deep"},
        {"two values naming each other", {{"v", "\\1w\\1"}, {"w", "(\\1v\\1)"}},
         "variables quoted inside values nest more than 16 deep"},
        {"a value naming itself twice", {{"v", "\\1v\\1\\1v\\1"}},
         "variables quoted inside values nest more than 16 deep"},
        {"values fanning out", {{"v", repeated("\\1w\\1", 40)}, {"w", repeated("\\1x\\1", 40)}},
         "more than 1000 variables to insert"},
        {"a value too long to insert", {{"v", std::string(maxExpandedLength, 'x')}},
         "the text would grow beyond 1048576 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalizationVariables variables = c.variables;
        const ExpandedText expanded = expandVariables(u"a \\1v\\1 b", variables);
        EXPECT_EQ(expanded.problem, c.problem);
        // Expansion stops short of the bound and keeps the remaining delimiters as written.
        EXPECT_NE(expanded.text.find(variableDelimiter), std::u16string::npos);  // left where it stopped
        EXPECT_LE(expanded.text.size(), maxExpandedLength);
    }
    // The nesting bound holds values, not the text: sixteen levels expand.
    LocalizationVariables chain;
    // The chain v0 → v1 → … → v15 = "end" has sixteen values, which is exactly the nesting bound,
    // so it expands without a problem.
    for (int level = 0; level < 16; ++level)
        chain["v" + std::to_string(level)] = level == 15 ? "end" : "\\1v" + std::to_string(level + 1) + "\\1";
    const ExpandedText deep = expandVariables(u"\\1v0\\1", chain);
    EXPECT_EQ(deep.text, u"end");
    EXPECT_EQ(deep.problem, "");
}

TEST(LocalizationText, LocalizedFileNames) {
    const std::vector<std::string> known{"_FR", "_UK", "_US", "_GER", "_IT", "_SP", "_NL", "_RU", "_PL", "_CS"};
    // A known language suffix before the last extension is replaced; otherwise the new suffix is
    // inserted before that extension. Dots and underscores in folder names are ignored, and only
    // the final extension counts, as in "archive.tar.lua".
    const char* const cases[][2] = {
        {"Texts.lua", "Texts_FR.lua"},
        {"Texts_UK.lua", "Texts_FR.lua"},
        {"My_Texts.lua", "My_Texts_FR.lua"},
        {"Texts", "Texts_FR"},
        {"loc/Texts_GER.lua", "loc/Texts_FR.lua"},
        {"data.v2/Texts", "data.v2/Texts_FR"},
        {"fr_UK/Texts", "fr_UK/Texts_FR"},
        {"archive.tar.lua", "archive.tar_FR.lua"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(localizedFileName(c[0], known, "_FR"), c[1]) << c[0];
}

TEST(LocalizationText, ByteOrderMarkIsDroppedOnlyAtTheStart) {
    EXPECT_EQ(withoutByteOrderMark("\xEF\xBB\xBF_LK = {}"), "_LK = {}");
    EXPECT_EQ(withoutByteOrderMark("_LK = {} \xEF\xBB\xBF"), "_LK = {} \xEF\xBB\xBF");
    // A partial byte order mark is not a mark, so the text is kept as it is.
    EXPECT_EQ(withoutByteOrderMark("\xEF\xBB"), "\xEF\xBB");
}

TEST(Utf16, StrictDecodingRejectsMalformedUtf8) {
    // The inputs are an overlong encoding, an encoded surrogate, a truncated sequence, a byte that
    // never occurs in UTF-8, a stray continuation byte, and a code point above U+10FFFF.
    const char* const invalid[] = {"\xC0\xAF", "\xED\xA0\x80", "\xE2\x82", "\xFF", "a\x80" "b", "\xF4\x90\x80\x80"};
    std::u16string out;
    for (const char* text : invalid)
        EXPECT_FALSE(utf8ToUtf16(text, out)) << text;
    EXPECT_EQ(utf8ToUtf16Lenient("a\xFF" "b"), u"a\uFFFDb");
}

TEST(Utf16, RoundTripsEveryPlane) {
    const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAE";  // A, e-acute, euro, a game pad
    std::u16string utf16;
    ASSERT_TRUE(utf8ToUtf16(text, utf16));
    EXPECT_EQ(utf16, u"A\u00E9\u20AC\U0001F3AE");
    EXPECT_EQ(utf16.size(), 5u);  // the last one as a surrogate pair
    EXPECT_EQ(utf16ToUtf8(utf16), text);
    // A lone surrogate has no UTF-8 form, so it becomes U+FFFD, the replacement character.
    EXPECT_EQ(utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}
