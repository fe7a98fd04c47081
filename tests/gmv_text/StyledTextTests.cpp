/*
 * Tests for a styled text document: splitting text into paragraphs at breaks, appending and
 * inserting with formats, removing ranges that join or delete paragraphs, setting character and
 * paragraph formats, and copying ranges between documents. Each test builds a fresh document
 * through GPtr::Adopt, changes it, compares the per-paragraph strings from Paragraphs, and usually
 * runs CheckInvariants on the result. In the expected lists, '|' stands where a paragraph ends in
 * the document's end character, whatever that character is; the InsertStyled test uses CR.
 */
#include "TextTestSupport.h"

#include <gtest/gtest.h>

using namespace TextTest;
typedef std::vector<std::string> Lines;

namespace {

// Counts the notifications a document view would receive.
class RecordingText : public GMvStyledText
{
public:
    // Called once per paragraph that Remove deletes; the remove test compares this count with each
    // case's removedParagraphs.
    void OnRemovingParagraph(GMvTextParagraph*) override { ++ParagraphsRemoved; }
    // Adds up the removed lengths; no test reads this total.
    void OnRemovingText(UPInt, UPInt length) override { RemovedLength += length; }
    int ParagraphsRemoved = 0;
    UPInt RemovedLength = 0;
};

// Sets only bold and leaves every other attribute at its default, so a merge or a common-format
// check sees just this one change.
GMvTextFormat Bold()
{
    GMvTextFormat f;
    f.SetBold(true);
    return f;
}

GMvTextFormat Red()
{
    GMvTextFormat f;
    f.SetColor(0xFF0000);
    return f;
}

// Walks the paragraphs in order and checks that they tile the text. Only the last paragraph has a
// terminator. Each other paragraph ends in exactly one end character, at its final position. No
// character is zero. Runs are non-empty, in order and disjoint. For "ab\ncd" the paragraphs must
// start at 0 and 3, and the total length is 5.
void CheckInvariants(const GMvStyledText& t)
{
    UPInt pos = 0;
    for (UPInt i = 0; i < t.GetParagraphCount(); ++i) {
        const GMvTextParagraph* p = t.GetParagraph(i);
        EXPECT_EQ(p->GetStartPos(), pos) << i;
        bool last = i + 1 == t.GetParagraphCount();
        // The terminator belongs to the last paragraph alone; earlier paragraphs end in the end
        // character instead.
        EXPECT_EQ(p->HasTerminator(), last) << i;
        for (UInt32 k = 0; k < p->GetLength(); ++k) {
            wchar16 c = p->GetCharAt(k);
            bool isEnd = c == t.GetEndChar();
            EXPECT_EQ(isEnd, !last && k + 1 == p->GetLength()) << i << ":" << k;
            EXPECT_NE(c, 0) << i;
        }
        SInt32 prevEnd = -1;
        for (const auto& r : p->GetRuns()) {
            EXPECT_GT(r.Length, 0);
            // Starting prevEnd at -1 lets the first run begin at 0; after that, a run may touch
            // the previous run's end but not overlap it.
            EXPECT_GE(r.Start, prevEnd);
            prevEnd = r.End();
        }
        // The bound is GetSize rather than GetLength.
        EXPECT_LE(prevEnd, (SInt32)p->GetSize());
        pos += p->GetLength();
    }
    EXPECT_EQ(t.GetLength(), pos);
}

TEST(GMvStyledText, SetAndAppendSplitParagraphs)
{
    // The set case splits "a\r\nb" at CR and again at LF, leaving an empty middle paragraph that
    // holds only its end character. Appending with separateCRLF false treats the pair as one
    // break. A length of -1 reads up to the terminating zero.
    struct Case { const char* what; bool append; bool separateCRLF; const char* text; Lines paragraphs; } cases[] = {
        {"set: CR and LF each break", false, true, "a\r\nb", {"a|", "|", "b"}},
        {"append: CR LF is one break", true, false, "a\r\nb", {"a|", "b"}},
        {"trailing break leaves an empty last paragraph", true, true, "ab\n", {"ab|", ""}},
        {"text stops at a zero", true, true, "ab", {"ab"}},
        {"empty text still has a paragraph", false, true, "", {""}},
    };
    for (const Case& c : cases) {
        GPtr<GMvStyledText> t = GPtr<GMvStyledText>::Adopt(new GMvStyledText());
        // SetText takes no CR/LF flag; the set case relies on its own splitting, which breaks at
        // each.
        if (c.append)
            t->AppendText(c.text, -1, c.separateCRLF);
        else
            t->SetText(c.text);
        EXPECT_EQ(Paragraphs(*t), c.paragraphs) << c.what;
        CheckInvariants(*t);
    }
}

TEST(GMvStyledText, AppendMergesOverTheRunItExtends)
{
    GPtr<GMvStyledText> t = GPtr<GMvStyledText>::Adopt(new GMvStyledText());
    GMvTextFormat bold = Bold();
    t->AppendText("ab", -1, true, &bold);
    GMvTextFormat red = Red();
    t->AppendText("x", -1, true, &red);
    // Position 2 is the appended 'x': it kept the bold of the run it extends and took red on top.
    const GMvTextFormat* f = FormatAt(*t, 2);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->IsBold());
    // The mask drops the alpha byte, so only the RGB value is compared.
    EXPECT_EQ(f->GetColor32() & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(Text(*t), "abx");
    // The NUL carries the format of the end position.
    EXPECT_FALSE(t->GetFormatPtrs(nullptr, nullptr, 3));  // not a position of the text
    EXPECT_EQ(t->GetParagraph(0)->GetTextFormatPtr(3), f);
}

TEST(GMvStyledText, InsertStoresTheGivenFormat)
{
    GPtr<GMvStyledText> t = GPtr<GMvStyledText>::Adopt(new GMvStyledText());
    GMvTextFormat red = Red();
    t->AppendText("ab\ncd", -1, true, &red);
    GMvTextFormat* plain = t->GetAllocator()->AllocateTextFormat(Bold());
    const wchar16 z[] = {'Z', 0};
    // InsertText returns the number of characters inserted.
    EXPECT_EQ(t->InsertText(z, 0, -1, true, plain), 1u);
    // Pointer equality: the allocated format is stored itself, not a copy.
    EXPECT_EQ(FormatAt(*t, 0), plain);
    EXPECT_EQ(FormatAt(*t, 1)->GetColor32() & 0xFFFFFF, 0xFF0000u);

    const std::u16string broken = Wide("1\r\n2");
    // With separateCRLF false, "1\r\n2" is one break at position 2. "ab" splits into "Za1" and
    // "2b".
    t->InsertText((const wchar16*)broken.c_str(), 2, -1, false, plain);
    EXPECT_EQ(Paragraphs(*t), (Lines{"Za1|", "2b|", "cd"}));
    // Positions past the end are clamped.
    t->InsertText(z, 1000, 1, true, plain);
    // Position 1000 was clamped to the end, and length 1 took only the 'Z'.
    EXPECT_EQ(Paragraphs(*t), (Lines{"Za1|", "2b|", "cdZ"}));
    CheckInvariants(*t);
}

TEST(GMvStyledText, RemoveJoinsAndDeletesParagraphs)
{
    // The text "ab\ncd\nef" has breaks at 2 and 5. For example, pos 1 and length 5 remove b, \n,
    // c, d and \n, leaving "aef" and two removed paragraphs. A length of -1 runs to the end; a
    // position past the end removes nothing.
    struct Case { const char* what; UPInt pos; SPInt length; Lines paragraphs; int removedParagraphs; } cases[] = {
        {"end character joins", 2, 1, {"abcd|", "ef"}, 1},
        {"whole middle paragraph", 3, 3, {"ab|", "ef"}, 1},
        {"across two breaks", 1, 5, {"aef"}, 2},
        {"to the end", 1, -1, {"a"}, 2},
        {"inside a paragraph", 3, 1, {"ab|", "d|", "ef"}, 0},
        {"everything", 0, -1, {""}, 2},
        {"past the end", 100, 2, {"ab|", "cd|", "ef"}, 0},
    };
    for (const Case& c : cases) {
        GPtr<RecordingText> t = GPtr<RecordingText>::Adopt(new RecordingText());
        t->SetText("ab\ncd\nef");
        t->Remove(c.pos, c.length);
        EXPECT_EQ(Paragraphs(*t), c.paragraphs) << c.what;
        EXPECT_EQ(t->ParagraphsRemoved, c.removedParagraphs) << c.what;
        CheckInvariants(*t);
    }
}

TEST(GMvStyledText, FormatsOfRangesAndTheEndPosition)
{
    GPtr<GMvStyledText> t = GPtr<GMvStyledText>::Adopt(new GMvStyledText());
    t->SetText("");
    // Formatting the whole empty text formats its terminator. InsertText without a format then
    // takes that format.
    t->SetTextFormat(Bold(), 0, -1);
    // The NUL took the format: typed text follows it.
    const wchar16 x[] = {'x', 0};
    t->InsertText(x, 0, -1, true);
    EXPECT_TRUE(FormatAt(*t, 0)->IsBold());

    t->SetText("hello world");
    GMvTextFormat red = Red();
    t->SetTextFormat(red, 0, 3);
    t->SetTextFormat(red, 3, 6);
    // The two ranges 0-3 and 3-6 are end positions, and equal adjacent formats merge into a single
    // run.
    EXPECT_EQ(t->GetParagraph(0)->GetRuns()[0].Length, 6);  // one run for both

    GMvTextFormat common;
    t->GetFormats(&common, nullptr, 0, 6);
    EXPECT_TRUE(common.IsColorPresent());
    // Range 0-8 reaches positions 6 and 7, which have no colour, so colour is not common to the
    // range.
    t->GetFormats(&common, nullptr, 0, 8);
    EXPECT_FALSE(common.IsColorPresent());
}

TEST(GMvStyledText, ParagraphFormatsAreShared)
{
    GPtr<GMvStyledText> t = GPtr<GMvStyledText>::Adopt(new GMvStyledText());
    t->SetText("a\nb\nc");
    GMvTextParagraphFormat centre;
    centre.SetAlignment(GMvTextParagraphFormat::Align_Center);
    // Positions 0-3 cover "a\n" and "b\n"; the third paragraph starts at 4 and keeps its own
    // format.
    t->SetParagraphFormat(centre, 0, 3);
    // Both paragraphs point at one shared format object.
    EXPECT_EQ(t->GetParagraph(0)->GetFormat(), t->GetParagraph(1)->GetFormat());
    EXPECT_TRUE(t->GetParagraph(1)->GetFormat()->IsCenterAlignment());
    EXPECT_FALSE(t->GetParagraph(2)->GetFormat()->IsCenterAlignment());
    GMvTextParagraphFormat shared;
    t->GetFormats(nullptr, &shared, 0, 4);
    EXPECT_TRUE(shared.IsCenterAlignment());
}

TEST(GMvStyledText, CopyAndInsertStyledKeepFormats)
{
    GPtr<GMvStyledText> t = GPtr<GMvStyledText>::Adopt(new GMvStyledText());
    t->SetText("ab\ncd\nef");
    t->SetTextFormat(Bold(), 1, 4);
    // Positions 1-4 of "ab\ncd\nef" are b, \n and c: two paragraphs, both bold.
    GPtr<GMvStyledText> part = t->CopyRange(1, 4);
    EXPECT_EQ(Paragraphs(*part), (Lines{"b|", "c"}));
    EXPECT_TRUE(FormatAt(*part, 0)->IsBold());
    CheckInvariants(*part);

    GPtr<GMvStyledText> target = GPtr<GMvStyledText>::Adopt(new GMvStyledText());
    target->SetCREndChar(true);
    target->SetText("XY");
    // Inserted at 1 into "XY", this gives X0 b1 \r2 c3 Y4: the copied break is rewritten as the
    // target's CR, so 1 and 3 are bold and Y is not.
    EXPECT_EQ(target->InsertStyled(*part, 1), 3u);
    EXPECT_EQ(Paragraphs(*target), (Lines{"Xb|", "cY"}));
    EXPECT_EQ(target->GetParagraph(0)->GetCharAt(2), 13);  // the target's end character
    EXPECT_TRUE(FormatAt(*target, 1)->IsBold());
    EXPECT_TRUE(FormatAt(*target, 3)->IsBold());
    // FormatAt may return null here, so it is checked before it is dereferenced.
    EXPECT_FALSE(FormatAt(*target, 4) && FormatAt(*target, 4)->IsBold());
    CheckInvariants(*target);

    GPtr<GMvStyledText> single = t->CopyRange(0, 1);
    target->InsertStyled(*single, 0);
    EXPECT_EQ(Text(*target), "aXb\rcY");
    CheckInvariants(*target);
}

} // namespace
