#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Script/GASStringBuiltinManager.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace {

class CapturingLog : public GMvLog
{
public:
    void LogMessageVarg(unsigned type, const char* format, va_list args) override
    {
        char buffer[2048];
        vsnprintf(buffer, sizeof buffer, format, args);
        Messages.push_back({type, buffer});
    }
    std::vector<std::pair<unsigned, std::string>> Messages;
};

GPtr<CapturingLog> MakeLog()
{
    GPtr<CapturingLog> log = new CapturingLog;
    log->Release();  // the pointer keeps the only reference
    return log;
}

TEST(GASStringManager, EqualTextsShareOneNodeAndCaseMakesAnother)
{
    GASStringBuiltinManager sm;
    GASString a1 = sm.CreateString("Abc");
    GASString a2 = sm.CreateString(std::string("xAbc").c_str() + 1);
    GASString lower = sm.CreateString("abc");
    EXPECT_EQ(a1.GetNode(), a2.GetNode());
    EXPECT_NE(a1.GetNode(), lower.GetNode());
    EXPECT_EQ(a1.GetHash(), lower.GetHash());
    EXPECT_EQ(a1.ToLower().GetNode(), lower.GetNode());
    EXPECT_TRUE(a1.EqualsNoCase(lower));
    EXPECT_TRUE(a1.EqualsForVersion(lower, 6));
    EXPECT_FALSE(a1.EqualsForVersion(lower, 7));
    EXPECT_TRUE(a1.EqualsForVersion(a2, 7));
    EXPECT_EQ(a1.ToUpper().GetNode(), sm.CreateString("ABC").GetNode());
}

// The case-blind hash over every byte, from the last to the first.
UInt32 ReferenceHash(const std::string& text)
{
    UInt32 h = 5381;
    for (size_t i = text.size(); i-- > 0;)
        h = UInt32(std::tolower(static_cast<unsigned char>(text[i]))) ^ (h * 33u);
    return h & 0xFFFFFF;
}

// Long texts hash over all their bytes: a change anywhere, the middle of a
// long text included, moves the text to another hash; twins share it.
TEST(GASStringManager, LongTextsHashOverEveryByteAndTwinsShareTheHash)
{
    GASStringBuiltinManager sm;
    for (size_t length : {size_t(12), size_t(129), size_t(5000)})
    {
        std::string text(length, 'a');
        for (size_t i = 0; i < length; i += 7)
            text[i] = char('a' + i % 26);
        GASString base = sm.CreateString(text.c_str());
        EXPECT_EQ(base.GetHash(), ReferenceHash(text)) << length;
        EXPECT_EQ(sm.CreateString(std::string(text).c_str()).GetNode(), base.GetNode()) << length;
        for (size_t at = 0; at < length; at += length / 50 + 1)
        {
            std::string other = text;
            other[at] = '#';
            GASString changed = sm.CreateString(other.c_str());
            EXPECT_NE(changed.GetNode(), base.GetNode()) << length << " at " << at;
            EXPECT_NE(changed.GetHash(), base.GetHash()) << length << " at " << at;
            EXPECT_STREQ(changed.ToCStr(), other.c_str());
        }
        std::string upper = text;
        upper[length / 2] = char(upper[length / 2] - 32);
        GASString twin = sm.CreateString(upper.c_str());
        EXPECT_NE(twin.GetNode(), base.GetNode());
        EXPECT_EQ(twin.GetHash(), base.GetHash()) << length;
        EXPECT_TRUE(twin.EqualsNoCase(base)) << length;
    }
}

TEST(GASStringManager, EmptyAndNullTextAreTheEmptyNode)
{
    GASStringBuiltinManager sm;
    GASStringNode* empty = sm.GetEmptyStringNode();
    EXPECT_EQ(sm.CreateStringNode(static_cast<const char*>(nullptr)), empty);
    EXPECT_EQ(sm.CreateStringNode(""), empty);
    EXPECT_EQ(sm.GetBuiltin(GASBuiltin_empty_).GetNode(), empty);
    {
        GASString e = sm.CreateString("");
        GASString copy = e;
    }
    EXPECT_GE(empty->RefCount, 1u);
    EXPECT_STREQ(empty->pData, "");
}

TEST(GASStringManager, ReleasingLastHolderFreesNodeAndItsTwin)
{
    GASStringBuiltinManager sm;
    UPInt baseline = sm.GetLiveNodeCount();
    {
        GASString mixed = sm.CreateString("SomeLongerName");  // heap buffer
        GASString shortName = sm.CreateString("Xy");          // pooled buffer
        EXPECT_TRUE(mixed.EqualsNoCase(sm.CreateString("SOMELONGERNAME")));
        EXPECT_TRUE(shortName.EqualsNoCase(sm.CreateString("xY")));
        EXPECT_GT(sm.GetLiveNodeCount(), baseline);
    }
    // Twins were held only by their upper-case nodes: all gone.
    EXPECT_EQ(sm.GetLiveNodeCount(), baseline);
    // A freed node is reusable and interns again correctly.
    GASString again = sm.CreateString("Xy");
    EXPECT_STREQ(again.ToCStr(), "Xy");
}

TEST(GASStringManager, BufferSizesAroundThePooledLimit)
{
    GASStringBuiltinManager sm;
    std::vector<GASString> held;
    // Enough texts to cross node blocks (127) and buffer pages (168).
    for (int i = 0; i < 400; ++i)
    {
        std::string text = "n" + std::to_string(i) + std::string(size_t(i % 14), 'z');  // 2..17 bytes
        held.push_back(sm.CreateString(text.c_str()));
    }
    for (int i = 0; i < 400; ++i)
    {
        std::string text = "n" + std::to_string(i) + std::string(size_t(i % 14), 'z');
        EXPECT_STREQ(held[size_t(i)].ToCStr(), text.c_str());
        EXPECT_EQ(held[size_t(i)].GetNode(), sm.CreateStringNode(text.c_str()));
    }
    GASString eleven = sm.CreateString("abcdefghijk");
    GASString twelve = sm.CreateString("abcdefghijkl");
    EXPECT_EQ(eleven.GetSize(), 11u);
    EXPECT_EQ(twelve.GetSize(), 12u);
    EXPECT_STREQ(twelve.ToCStr(), "abcdefghijkl");
}

TEST(GASStringManager, ConcatenationAndAppend)
{
    GASStringBuiltinManager sm;
    GASString ab = sm.CreateString("ab") + sm.CreateString("cd");
    EXPECT_EQ(ab.GetNode(), sm.CreateStringNode("abcd"));
    EXPECT_EQ((ab + "").GetNode(), ab.GetNode());
    EXPECT_STREQ(ab.AppendChar(0xE9).ToCStr(), "abcd\xC3\xA9");
    GASString s = sm.CreateString("x");
    s = "other text that is long";
    EXPECT_STREQ(s.ToCStr(), "other text that is long");
}

// A string built by appends (its set key continued from the left text, its
// name hash made late past the eager size) is the node of the same text made
// at once, whichever of the two comes first, and carries the same name hash.
TEST(GASStringManager, TextsBuiltByAppendsAreTheNodesOfTheirWholeText)
{
    GASStringBuiltinManager sm;
    GASString built = sm.CreateEmptyString();
    std::string expected;
    for (int i = 0; i < 300; ++i)
    {
        std::string piece = (i % 3 == 0) ? std::to_string(i) : (i % 3 == 1 ? "Ab" : "");
        built = built + sm.CreateString(piece.c_str());
        expected += piece;
        if (i % 2 == 0)
        {
            EXPECT_EQ(built.GetNode(), sm.CreateStringNode(expected.c_str())) << i;
            EXPECT_EQ(built.GetHash(), ReferenceHash(expected)) << i;
        }
        else
        {
            // The whole text first, then the append must find it.
            GASString direct = sm.CreateString((expected + "z").c_str());
            GASString appended = built + "z";
            EXPECT_EQ(appended.GetNode(), direct.GetNode()) << i;
            EXPECT_EQ(direct.GetHash(), ReferenceHash(expected + "z")) << i;
        }
    }
    EXPECT_GT(built.GetSize(), size_t(GASStringManager::EagerHashBytes) * 4);
}

// The set's key, like the name hash, covers every byte: long texts of one
// length that differ in a single byte (first, middle or last), as a hostile
// script would make them, never share a key, so none of them lands in
// another's chain.
TEST(GASStringManager, LongTextsDifferingInOneByteNeverShareASetKey)
{
    GASStringBuiltinManager sm;
    const std::string base(4096, 'q');
    std::vector<GASString> held;
    std::set<UInt32> keys;
    for (size_t at : {size_t(0), base.size() / 2, base.size() - 1})
        for (int c = 1; c < 256; ++c)
        {
            std::string text = base;
            text[at] = char(c);
            if (c == 'q')
                continue;  // base itself
            held.push_back(sm.CreateString(text.c_str(), text.size()));
            keys.insert(held.back().GetNode()->TextKey);
        }
    EXPECT_EQ(keys.size(), held.size());
    // Appends reach the same keys as whole texts.
    GASString head = sm.CreateString(base.substr(0, base.size() - 1).c_str());
    EXPECT_EQ((head + "\x01").GetNode(), held[2 * 254].GetNode());
}

// Texts found by their place in byte code: the same place gives the same
// node as interning, a place whose bytes changed (byte code freed and its
// memory reused) gives the node of the new bytes, and the kept places are
// no leak at shutdown.
TEST(GASStringManager, TextsFoundByPlaceMatchTheirBytes)
{
    GPtr<CapturingLog> log = MakeLog();
    {
        GASStringBuiltinManager sm;
        sm.SetLeakReportLog(log.GetPtr(), "places.swf");
        char code[] = "name\0other";
        GASString first(sm.CreateStringNodeAt(code, 4));
        EXPECT_EQ(first.GetNode(), sm.CreateString("name").GetNode());
        EXPECT_EQ(sm.CreateStringNodeAt(code, 4), first.GetNode());
        EXPECT_STREQ(GASString(sm.CreateStringNodeAt(code, 2)).ToCStr(), "na");
        code[0] = 'g';
        GASString changed(sm.CreateStringNodeAt(code, 4));
        EXPECT_STREQ(changed.ToCStr(), "game");
        EXPECT_EQ(changed.GetNode(), sm.CreateString("game").GetNode());
        EXPECT_STREQ(GASString(sm.CreateStringNodeAt(code + 5, 5)).ToCStr(), "other");
        std::string longText(100, 'q');
        EXPECT_EQ(sm.CreateStringNodeAt(longText.c_str(), 100), sm.CreateString(longText.c_str()).GetNode());
    }
    EXPECT_TRUE(log->Messages.empty());
}

TEST(GASString, LengthCharAtSubstring)
{
    GASStringBuiltinManager sm;
    GASString accented = sm.CreateString("h\xC3\xA9llo");
    EXPECT_EQ(accented.GetLength(), 5u);
    EXPECT_FALSE(accented.GetNode()->HashFlags & GASStringNode::Flag_LengthIsSize);
    EXPECT_EQ(accented.GetCharAt(1), 0xE9u);
    EXPECT_EQ(accented.GetCharAt(4), UInt32('o'));
    GASString hello = sm.CreateString("hello");
    EXPECT_EQ(hello.GetLength(), 5u);
    EXPECT_TRUE(hello.GetNode()->HashFlags & GASStringNode::Flag_LengthIsSize);
    EXPECT_EQ(sm.CreateString("abc").GetCharAt(10), 0u);

    GASString abcd = sm.CreateString("abcd");
    EXPECT_STREQ(abcd.Substring(1, 3).ToCStr(), "bc");
    EXPECT_STREQ(abcd.Substring(2, 10).ToCStr(), "cd");
    EXPECT_TRUE(abcd.Substring(2, 2).IsEmpty());
    EXPECT_TRUE(abcd.Substring(4, 9).IsEmpty());
    EXPECT_STREQ(accented.Substring(1, 2).ToCStr(), "\xC3\xA9");
}

TEST(GASString, ByteOrderComparison)
{
    GASStringBuiltinManager sm;
    GASString a = sm.CreateString("a"), b = sm.CreateString("b"), B = sm.CreateString("B");
    GASString ab = sm.CreateString("ab"), high = sm.CreateString("\xC3\xA9");
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(B < a);  // upper case first
    EXPECT_TRUE(a < ab); // proper prefix is smaller
    EXPECT_TRUE(high > b); // unsigned bytes
    EXPECT_FALSE(a < a);
    EXPECT_FALSE(a > a);
}

TEST(GASStringBuiltinManager, BuiltinsByIndexWithTwins)
{
    GASStringBuiltinManager sm;
    EXPECT_STREQ(GASStringBuiltinManager::GetBuiltinCString(GASBuiltin_valueOf), "valueOf");
    EXPECT_STREQ(GASStringBuiltinManager::GetBuiltinCString(GASBuiltin_length), "length");
    EXPECT_STREQ(GASStringBuiltinManager::GetBuiltinCString(128), "0");
    EXPECT_STREQ(GASStringBuiltinManager::GetBuiltinCString(37), "<unknown>");
    EXPECT_STREQ(GASStringBuiltinManager::GetBuiltinCString(GASBuiltin_objectObject_), "[object Object]");
    for (unsigned i = 0; i < GASBuiltinConst_Count_; ++i)
    {
        const GASString& s = sm.GetBuiltin(GASBuiltinType(i));
        EXPECT_TRUE(s.IsBuiltin()) << i;
        EXPECT_NE(s.GetNode()->pLower, nullptr) << i;
        EXPECT_STREQ(s.ToCStr(), GASStringBuiltinManager::GetBuiltinCString(i));
    }
    // An interned copy of a built-in text is the built-in node itself.
    EXPECT_EQ(sm.CreateStringNode("toString"), sm.GetBuiltin(GASBuiltin_toString).GetNode());
    EXPECT_TRUE(sm.GetBuiltin(GASBuiltin_toString).EqualsNoCase(sm.CreateString("TOSTRING")));
}

TEST(GASStringBuiltinManager, LeakReportListsFirstSixteen)
{
    GPtr<CapturingLog> log = MakeLog();
    {
        GASStringBuiltinManager sm;
        sm.SetLeakReportLog(log.GetPtr(), "movie.swf");
        // References taken and never given back: the manager must report them.
        for (int i = 0; i < 20; ++i)
            sm.CreateStringNode(("leak" + std::to_string(i)).c_str())->AddRef();
    }
    ASSERT_EQ(log->Messages.size(), 2u);
    EXPECT_EQ(log->Messages[0].first, 0x20u);
    EXPECT_EQ(log->Messages[0].second, "ActionScript Memory leaks in movie 'movie.swf', including 20 string nodes\n");
    const std::string& content = log->Messages[1].second;
    EXPECT_EQ(content.rfind("Leaked string content: '", 0), 0u);
    size_t quotes = 0;
    for (char c : content)
        quotes += c == '\'';
    EXPECT_EQ(quotes, 32u);
}

TEST(GASStringBuiltinManager, CleanShutdownReportsNothing)
{
    GPtr<CapturingLog> log = MakeLog();
    {
        GASStringBuiltinManager sm;
        sm.SetLeakReportLog(log.GetPtr(), "clean.swf");
        GASString s = sm.CreateString("Temporary");
        s.ToLower();
    }
    EXPECT_TRUE(log->Messages.empty());
}

} // namespace
