/*
 * Tests the kernel's text layer: UTF-8 decoding and encoding with replacement characters, and
 * GString copy sharing. It also covers GString's in-object storage, cached hash and
 * character-index editing, plus fixed-table case mapping, HTML escaping, GMvWStringBuffer and
 * G_sprintf truncation. One static object, gEarlyUser, exercises kernel statics during static
 * initialization and records the outcome for a later test to check.
 */
#include "Gmv/Kernel/GMvWStringBuffer.h"
#include "Gmv/Kernel/GStd.h"
#include "Gmv/Kernel/GString.h"
#include "Gmv/Kernel/GUTF8Util.h"

#include <gtest/gtest.h>
#include <utility>
#include <string>
#include <vector>

#include "Gmv/Kernel/GCxform.h"
#include "Gmv/Kernel/GMatrix2D.h"
#include "Gmv/Kernel/GMemory.h"

namespace {

// A static object of this unit that uses the kernel while statics are being
// built: the kernel's own statics must already be usable, whatever the order.
struct EarlyUser
{
    // Runs before main, in an order against the kernel's own statics that the language leaves
    // open. It stores its outcome in Works instead of asserting, and KernelStatics reads that
    // later.
    EarlyUser()
    {
        GString s("early");
        s += GString(" ok");
        GString empty;
        void* p = GMemory::Alloc(40);
        Works = s == "early ok" && empty.IsEmpty() && p != nullptr && GMatrix2D::Identity.M[0][0] == 1.0f &&
                GMatrix2D::Identity.M[0][1] == 0.0f && GCxform::Identity.IsIdentity();
        GMemory::Free(p);
    }
    // Stays false if the constructor never reached the end of its checks.
    bool Works = false;
};
EarlyUser gEarlyUser;

TEST(KernelStatics, UsableFromOtherStaticConstructors)
{
    EXPECT_TRUE(gEarlyUser.Works);
}

// Stops when DecodeNextChar returns 0, so a sequence cut off by the terminator adds no character,
// as the last case expects.
std::vector<UInt32> DecodeAll(const char* text)
{
    std::vector<UInt32> out;
    const char* p = text;
    while (UInt32 c = GUTF8Util::DecodeNextChar(&p))
        out.push_back(c);
    return out;
}

TEST(GUTF8Util, MalformedInputDecodesToReplacementCharacters)
{
    // Each malformed sequence must become U+FFFD without swallowing the bytes after it. The 5-byte
    // form shows that sequences past U+10FFFF are still decoded.
    struct Case { const char* Bytes; std::vector<UInt32> Expected; } cases[] = {
        {"A\xC3\xA9", {0x41, 0xE9}},
        {"\xC3\x28", {0xFFFD, 0x28}},                 // bad continuation: next byte decoded on its own
        {"\xC0\x80", {0xFFFD}},                       // overlong zero
        {"\xE0\x80\xAF", {0xFFFD}},                   // overlong slash
        {"\xED\xA0\x80", {0xFFFD}},                   // surrogate
        {"\xEF\xBF\xBF", {0xFFFD}},                   // U+FFFF
        {"\xEF\xBF\xBE", {0xFFFD}},                   // U+FFFE
        {"\x80x", {0xFFFD, 'x'}},                     // stray continuation byte
        {"\xFE\xFF", {0xFFFD, 0xFFFD}},
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"\xF0\x80\x80\x80", {0xFFFD}},               // overlong 4-byte form
        {"\xF8\x88\x80\x80\x80", {0x200000}},         // 5-byte form
        {"\xE2\x82", {}},                             // truncated at the terminator
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.Expected, DecodeAll(c.Bytes)) << c.Bytes;

    // After the truncated sequence the cursor must rest on the terminator, so a decoding loop
    // never reads past the string.
    const char* truncated = "\xE2\x82";
    const char* cursor = truncated;
    EXPECT_EQ(0u, GUTF8Util::DecodeNextChar(&cursor));
    EXPECT_EQ(0, *cursor); // stops on the terminator, never past it
}

TEST(GUTF8Util, EncodingRoundTripsAndCountsBytes)
{
    // Values come in pairs at each size boundary; for example 0x7F takes 1 byte and 0x80 takes 2.
    // The largest, 0x7FFFFFFF, takes 6.
    const UInt32 points[] = {0x41, 0x7F, 0x80, 0x7FF, 0x800, 0xFFFD, 0x10000, 0x1FFFFF, 0x200000, 0x3FFFFFF, 0x4000000, 0x7FFFFFFF};
    const int sizes[] = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6};
    for (size_t i = 0; i < sizeof(points) / sizeof(points[0]); ++i) {
        char buf[8] = {};
        SPInt n = 0;
        GUTF8Util::EncodeChar(buf, &n, points[i]);
        EXPECT_EQ(sizes[i], n);
        const char* p = buf;
        EXPECT_EQ(points[i], GUTF8Util::DecodeNextChar(&p));
    }
    char none[8] = {};
    SPInt n = 0;
    // A value of 32 bits has no encoding here, so nothing is written and n stays 0.
    GUTF8Util::EncodeChar(none, &n, 0x80000000u);
    EXPECT_EQ(0, n);

    const wchar16 wide[] = {'a', 0xE9, 0x4E00, 0};
    // 'a' takes 1 byte, 0xE9 takes 2 and 0x4E00 takes 3, for 6 bytes.
    EXPECT_EQ(6, GUTF8Util::GetEncodeStringSize(wide));
    char utf8[16];
    GUTF8Util::EncodeString(utf8, wide);
    EXPECT_STREQ("a\xC3\xA9\xE4\xB8\x80", utf8);
    wchar16 back[8];
    GUTF8Util::DecodeString(back, utf8, 2); // length counts characters
    EXPECT_EQ(0xE9, back[1]);
    EXPECT_EQ(0, back[2]);
    // 0x1F600 does not fit a wchar16, so it decodes to the replacement character.
    GUTF8Util::DecodeString(back, "\xF0\x9F\x98\x80", -1);
    EXPECT_EQ(0xFFFD, back[0]); // beyond 16 bits
    EXPECT_EQ(3, GUTF8Util::GetLength(utf8));
    // The first 3 bytes hold 'a' (1 byte) and the two-byte character, which makes 2 characters.
    EXPECT_EQ(2, GUTF8Util::GetLength(utf8, 3)); // byte length bound
    EXPECT_EQ(3, GUTF8Util::GetByteIndex(2, utf8));
    // An index past the last character yields the whole byte size, 6.
    EXPECT_EQ(6, GUTF8Util::GetByteIndex(10, utf8));
}

TEST(GString, OneByteFlagIsCachedForAsciiOnly)
{
    GString ascii("abc");
    EXPECT_EQ(3u, ascii.GetLength());
    EXPECT_TRUE(ascii.GetData()->IsFull());
    GString accented("\xC3\xA9");
    EXPECT_EQ(1u, accented.GetLength());
    EXPECT_EQ(2u, accented.GetSize());
    EXPECT_FALSE(accented.GetData()->IsFull());
    EXPECT_EQ(0xE9u, accented.GetCharAt(0));
    // An index past the last character returns 0 rather than failing.
    EXPECT_EQ(0u, accented.GetCharAt(1));
}

TEST(GString, CopiesShareUntilOneIsModified)
{
    // The text must exceed LocalCapacity, or it would live in the object and there would be no
    // shared block to check.
    GString a("shared heap text"); // longer than the in-object form holds
    GString b = a;
    EXPECT_FALSE(a.IsLocal());
    EXPECT_EQ(a.GetData(), b.GetData());
    b += " more";
    EXPECT_STREQ("shared heap text", a.ToCStr());
    EXPECT_STREQ("shared heap text more", b.ToCStr());
    GString c = a;
    c.Remove(0, 7);
    EXPECT_STREQ("shared heap text", a.ToCStr());
    EXPECT_STREQ("heap text", c.ToCStr());
    GString d = a;
    d.Insert("my ", -1, 0);
    EXPECT_STREQ("shared heap text", a.ToCStr());
    EXPECT_STREQ("my shared heap text", d.ToCStr());

    // Two empty strings start on one data block, yet appending to one leaves the other empty.
    GString empty1, empty2;
    EXPECT_EQ(empty1.GetData(), empty2.GetData());
    empty1.AppendChar('x');
    EXPECT_STREQ("", empty2.ToCStr());
}

TEST(GString, ShortTextsLiveInTheObjectAndMoveToTheHeapWhenTheyGrow)
{
    // Takes up to LocalCapacity characters, the longest text that still fits in the object.
    const std::string fits = std::string("onEnterFrame____").substr(0, GString::LocalCapacity);
    const GAllocatorStats* stats = GMemory::GetAllocator()->GetStats();
    // Without allocator statistics the no-allocation check below is skipped.
    const UInt64 allocsBefore = stats ? GMemory::GetAllocator()->GetStats()->AllocCount : 0;
    GString name(fits.c_str());
    GString copy = name;
    GString moved = std::move(copy);
    GString assigned;
    assigned = moved;
    if (stats) {
        EXPECT_EQ(allocsBefore, GMemory::GetAllocator()->GetStats()->AllocCount) << "short texts allocate nothing";
    }
    for (const GString* s : {&name, &moved, &assigned}) {
        EXPECT_TRUE(s->IsLocal());
        EXPECT_EQ(fits, s->ToCStr());
    }
    EXPECT_NE(name.GetData(), assigned.GetData()) << "copies of short texts share nothing";
    EXPECT_TRUE(copy.IsEmpty()) << "a moved-from string is empty";

    moved += "!"; // one past the in-object room
    EXPECT_FALSE(moved.IsLocal());
    EXPECT_EQ(fits + "!", moved.ToCStr());
    EXPECT_EQ(fits, name.ToCStr());
    EXPECT_EQ(fits.size() + 1, moved.GetLength());

    // Editing in place, character indices and the one-byte flag work alike.
    assigned.Remove(0, 4);
    assigned.Insert("\xC3\xA9", -1, 0);
    EXPECT_EQ("\xC3\xA9" + fits.substr(4), assigned.ToCStr());
    EXPECT_TRUE(assigned.IsLocal());
    EXPECT_EQ(fits.size() - 3, assigned.GetLength());
    EXPECT_EQ(0xE9u, assigned.GetCharAt(0));
    // The source points 2 bytes into the string's own buffer, past the accented character, so the
    // assignment must read it before overwriting.
    assigned = assigned.ToCStr() + 2; // text from its own block
    EXPECT_EQ(fits.substr(4), assigned.ToCStr());
    assigned.Resize(3);
    EXPECT_STREQ("ter", assigned.ToCStr());
}

TEST(GString, CachedHashFollowsEveryChangeOfTheText)
{
    // Each edit must give the hash of the new text, whether the text is in
    // the object, in a block of its own or in a block shared with a copy.
    auto expectHash = [](const GString& s) {
        // The cached hash is compared with a fresh hash of the whole current text.
        EXPECT_EQ(GString::HashFunction(s.ToCStr(), s.GetSize()), s.GetHash()) << s.ToCStr();
    };
    for (const char* start : {"ab", "a text too long to live inside the string object"}) {
        GString s(start);
        expectHash(s);
        // The shared copy checks that an edit to s leaves the copy's hash unchanged.
        GString shared = s;
        s += "c";
        expectHash(s);
        expectHash(shared);
        s.AppendChar(0xE9);
        expectHash(s);
        s.Insert("x", -1, 1);
        expectHash(s);
        s.Remove(0, 1);
        expectHash(s);
        s.Resize(2);
        expectHash(s);
        s = "zz";
        expectHash(s);
        s = shared;
        expectHash(s);
        s.Clear();
        // The hash of empty text is the seed itself.
        EXPECT_EQ((UInt32)GString::HashSeed, s.GetHash());
    }
}

TEST(GString, AppendingItselfAndGrowing)
{
    GString s("ab");
    // Appending a string to itself must read the old text before the buffer grows or moves.
    s += s;
    EXPECT_STREQ("abab", s.ToCStr());
    std::string model = "abab";
    for (int i = 0; i < 200; ++i) {
        s.AppendChar(0x4E00);
        model += "\xE4\xB8\x80";
    }
    EXPECT_EQ(model, s.ToCStr());
    // 4 ASCII characters plus 200 characters of 3 bytes each: 204 characters in 604 bytes.
    EXPECT_EQ(204u, s.GetLength());
    const wchar16 wide[] = {'!', 0xE9, 0};
    s.AppendString(wide);
    EXPECT_EQ(206u, s.GetLength());
    EXPECT_EQ(0xE9u, s.GetCharAt(205));
}

TEST(GString, SubstringRemoveAndInsertUseCharacterIndices)
{
    GString s("h\xC3\xA9llo"); // 5 characters, 6 bytes
    // The end index is exclusive: characters 1 and 2. An end past the text gives an empty
    // substring.
    EXPECT_STREQ("\xC3\xA9l", s.Substring(1, 3).ToCStr());
    EXPECT_STREQ("", s.Substring(2, 10).ToCStr());
    GString r = s;
    r.Remove(3, 5); // not that many characters: nothing removed
    EXPECT_STREQ(s.ToCStr(), r.ToCStr());
    // Removes the accented character and the first 'l', counted in characters rather than bytes.
    r.Remove(1, 2);
    EXPECT_STREQ("hlo", r.ToCStr());
    GString one("x");
    one.Remove(0, 0);
    EXPECT_STREQ("x", one.ToCStr());
    one.Remove(0, 1);
    EXPECT_TRUE(one.IsEmpty());
    GString ins = s;
    ins.Insert("\xE2\x82\xAC", -1, 2);
    EXPECT_STREQ("h\xC3\xA9\xE2\x82\xACllo", ins.ToCStr());
    EXPECT_EQ(6u, ins.GetLength());
}

TEST(GString, CaseMappingUsesFixedTablesNotTheLocale)
{
    GString s("Stra\xC3\x9F" "e \xC3\xA9t\xC3\xA9 \xD0\x96\xD0\xB8 \xCE\xA3\xCF\x82");
    // Sharp s has no single-character upper form and is kept; final sigma uppercases to capital
    // sigma and stays itself when lowercased.
    EXPECT_STREQ("STRA\xC3\x9F" "E \xC3\x89T\xC3\x89 \xD0\x96\xD0\x98 \xCE\xA3\xCE\xA3", s.ToUpper().ToCStr());
    EXPECT_STREQ("stra\xC3\x9F" "e \xC3\xA9t\xC3\xA9 \xD0\xB6\xD0\xB8 \xCF\x83\xCF\x82", s.ToLower().ToCStr());
    EXPECT_EQ(0x0101, G_towlower(0x0100));
    EXPECT_EQ(0x0100, G_towupper(0x0101));
    EXPECT_EQ(0xFF41, G_towlower(0xFF21));
    EXPECT_TRUE(G_iswspace(0x3000));
    EXPECT_FALSE(G_iswspace('a'));
}

TEST(GString, HashMixesTheLastByteFirst)
{
    // Worked from seed 5381: 'b' first, h = (5381*33) ^ 0x62, then h = h*33 ^ 0x61 for 'a'.
    UInt32 expected = 0x61u ^ ((0x62u ^ (5381u * 33u)) * 33u);
    EXPECT_EQ(expected, GString::HashFunction("ab", 2, 5381));
    EXPECT_EQ(expected, GString("ab").GetHash());
    // The no-case hash folds to lower case before hashing, so "AB" matches the case-sensitive hash
    // of "ab".
    EXPECT_EQ(GString::HashFunction("ab", 2), GString::HashFunctionNoCase("AB", 2));
    EXPECT_NE(GString::HashFunction("ab", 2), GString::HashFunction("ba", 2));
}

TEST(GString, HtmlEscapingTable)
{
    GString out;
    GString::EscapeSpecialHTML("a<b>&\"c'", 0, &out);
    EXPECT_STREQ("a&lt;b&gt;&amp;&quot;c&apos;", out.ToCStr());
    GString back;
    GString::UnescapeSpecialHTML(out.ToCStr(), 0, &back);
    EXPECT_STREQ("a<b>&\"c'", back.ToCStr());
    GString keep;
    // Entities outside the table, and "&amp" without its semicolon, are copied through unchanged.
    GString::UnescapeSpecialHTML("x &nbsp; &amp y", 0, &keep);
    EXPECT_STREQ("x &nbsp; &amp y", keep.ToCStr());
}

TEST(GString, CompareNoCaseForms)
{
    EXPECT_EQ(0, GString::CompareNoCase("Hello", "hELLO"));
    EXPECT_LT(GString::CompareNoCase("abc", "abd"), 0);
    EXPECT_EQ(0, GString::CompareNoCase("ABCdef", "abc", 3));
    EXPECT_EQ(-6, GString::CompareNoCase("ABC", "abcdef", 0)); // minus the text length
    EXPECT_EQ(2 - 3, GString::CompareNoCase("AB", "abc", 2));
}

TEST(GMvWStringBuffer, ReserveThenHeapAndNewLineStripping)
{
    wchar16 reserve[4];
    // Texts that fit the 4-character reserve with their terminator stay there; longer ones move to
    // the heap.
    GMvWStringBuffer b(reserve, 4);
    const wchar16 shortText[] = {'a', 'b', 0};
    ASSERT_TRUE(b.SetString(shortText));
    EXPECT_EQ(reserve, b.ToWStr());
    const wchar16 longText[] = {'l', 'o', 'n', 'g', ' ', 't', 'e', 'x', 't', 13, 10, 0};
    ASSERT_TRUE(b.SetString(longText));
    EXPECT_NE(reserve, b.ToWStr());
    EXPECT_EQ(11u, b.GetLength());
    // Removes the trailing CR and LF (13, 10), leaving 9 characters and a terminator at index 9.
    b.StripTrailingNewLines();
    EXPECT_EQ(9u, b.GetLength());
    EXPECT_EQ(0, b.ToWStr()[9]);
    // The UTF-8 form decodes to 3 wide characters from 5 bytes.
    ASSERT_TRUE(b.SetString("\xC3\xA9t\xC3\xA9"));
    EXPECT_EQ(3u, b.GetLength());
    EXPECT_EQ(0xE9, b.ToWStr()[0]);
}

TEST(GStd, SprintfTruncates)
{
    char buf[8];
    // The 8-byte buffer holds 7 characters plus the terminator, and the return value counts what
    // was written.
    EXPECT_EQ(7, G_sprintf(buf, sizeof(buf), "%s", "0123456789"));
    EXPECT_STREQ("0123456", buf);
    const wchar16 w[] = {'a', 'b', 'c', 0};
    EXPECT_EQ(3u, G_wcslen(w));
}

} // namespace
