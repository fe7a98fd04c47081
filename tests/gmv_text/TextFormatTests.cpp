/*
 * These tests exercise the character-format and paragraph-format value types and the allocator
 * that interns them. The format tests cover pixel-to-twip conversion with its limits, the values
 * that InitByDefaultValues fills, equality and hashing driven by the presence mask, Merge,
 * Intersection, how the font handle is dropped, and image descriptors. Most tests run tables of
 * cases built with Make and tag failures with each case's text. The allocator test checks that
 * formats which compare equal come back as one shared pointer.
 */
#include "Gmv/Text/GMvFontHandle.h"
#include "Gmv/Text/GMvTextAllocator.h"
#include "Gmv/Text/GMvTextFormat.h"
#include "Gmv/Text/GMvTextParagraphFormat.h"

#include <gtest/gtest.h>

namespace {

typedef GMvTextFormat F;
typedef GMvTextParagraphFormat P;

// A captureless lambda converts to this function pointer, so table rows can build their formats
// inline.
GMvTextFormat Make(void (*fill)(GMvTextFormat&))
{
    GMvTextFormat f;
    fill(f);
    return f;
}

TEST(GMvTextFormat, SizeAndSpacingConversions)
{
    // Twips are pixels × 20. The table fixes the bounds: 100000 px caps at 65535, negative sizes
    // give 0, and 0.04 px (0.8 twip) gives 0 too.
    struct Case { float pixels; UInt16 twips; } sizes[] = {
        {12.5f, 250}, {12.0f, 240}, {3276.7f, 65534}, {3276.8f, 65535}, {100000.0f, 65535}, {0.04f, 0}, {-3.0f, 0},
    };
    for (const Case& c : sizes) {
        GMvTextFormat f;
        f.SetFontSize(c.pixels);
        EXPECT_EQ(f.GetFontSizeInTwips(), c.twips) << c.pixels;
        // The size counts as present even when it converts to 0.
        EXPECT_TRUE(f.IsFontSizePresent()) << c.pixels;
    }
    GMvTextFormat f;
    // Spacing is signed: -1.5 px is -30 twips, and a huge value stops at 32767.
    f.SetLetterSpacing(-1.5f);
    EXPECT_EQ(f.GetLetterSpacingInTwips(), -30);
    f.SetLetterSpacing(1e9f);
    EXPECT_EQ(f.GetLetterSpacingInTwips(), 32767);
}

TEST(GMvTextFormat, DefaultValues)
{
    GMvTextFormat f;
    f.InitByDefaultValues();
    EXPECT_STREQ(f.GetFontList().ToCStr(), "Times New Roman");
    // 240 twips is 12 pixels. The colour is opaque black, with alpha in the top byte.
    EXPECT_EQ(f.GetFontSizeInTwips(), 240);
    EXPECT_EQ(f.GetColor32(), 0xFF000000u);
    for (UInt16 bit : {F::Present_Bold, F::Present_Italic, F::Present_Underline, F::Present_Kerning,
                       F::Present_Color, F::Present_FontList, F::Present_FontSize})
        EXPECT_TRUE(f.GetPresentMask() & bit) << bit;
    // The style bits are present, but their values are false.
    EXPECT_FALSE(f.IsBold() || f.IsItalic() || f.IsUnderline() || f.IsKerning());
    EXPECT_FALSE(f.IsAlphaPresent() || f.IsLetterSpacingPresent() || f.IsUrlPresent());
    EXPECT_TRUE(f.IsSingleFontName());
    f.SetFontList("Arial, Verdana");
    EXPECT_FALSE(f.IsSingleFontName());
    // Without InitByDefaultValues, the font list is empty.
    EXPECT_STREQ(GMvTextFormat().GetFontList().ToCStr(), "");
}

TEST(GMvTextFormat, EqualityFollowsPresenceAndValues)
{
    // Hashes are compared only for equal pairs, since unequal formats need not hash differently.
    struct Case { const char* what; GMvTextFormat a, b; bool equal; } cases[] = {
        {"font names ignore case", Make([](F& f) { f.SetFontList("Arial"); }), Make([](F& f) { f.SetFontList("ARIAL"); }), true},
        {"urls ignore case", Make([](F& f) { f.SetUrl("HTTP://x"); }), Make([](F& f) { f.SetUrl("http://X"); }), true},
        {"present empty url vs none", Make([](F& f) { f.SetUrl(""); }), GMvTextFormat(), false},
        {"bold value", Make([](F& f) { f.SetBold(true); }), Make([](F& f) { f.SetBold(false); }), false},
        {"colour", Make([](F& f) { f.SetColor(0x102030); }), Make([](F& f) { f.SetColor(0x102031); }), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        if (c.equal) {
            EXPECT_EQ(c.a.GetHash(), c.b.GetHash()) << c.what;
        }
    }
    // Both report no URL although they differ.
    GMvTextFormat empty;
    empty.SetUrl("");
    EXPECT_FALSE(empty.HasUrl());
    EXPECT_FALSE(GMvTextFormat().HasUrl());
}

TEST(GMvTextFormat, MergeLaysPresentPropertiesOver)
{
    // Every case merges onto this same base. Alpha 0x40 and the URL let the cases show what an
    // overlay keeps or replaces.
    GMvTextFormat base;
    base.InitByDefaultValues();
    base.SetAlpha(0x40);
    base.SetUrl("http://a");

    struct Case { const char* what; GMvTextFormat over; void (*check)(const GMvTextFormat&); } cases[] = {
        {"colour copies the whole word", Make([](F& f) { f.SetColor(0x123456); }), [](const F& r) {
             // Colour carries its own alpha of FF, which replaces the base's 0x40.
             EXPECT_EQ(r.GetColor32(), 0xFF123456u);
             EXPECT_TRUE(r.IsColorPresent());
         }},
        {"alpha replaces the alpha byte", Make([](F& f) { f.SetAlpha(0x80); }), [](const F& r) {
             // Only the top byte changes, so the base's black RGB remains: 0x80000000.
             EXPECT_EQ(r.GetColor32(), 0x80000000u);
         }},
        {"empty url removes the link", Make([](F& f) { f.SetUrl(""); }), [](const F& r) {
             // An empty URL in the overlay removes the base's link instead of setting an empty
             // one.
             EXPECT_FALSE(r.IsUrlPresent());
             EXPECT_FALSE(r.HasUrl());
         }},
        {"url replaces", Make([](F& f) { f.SetUrl("http://b"); }), [](const F& r) {
             EXPECT_STREQ(r.GetUrl().ToCStr(), "http://b");
         }},
        {"styles and size", Make([](F& f) { f.SetBold(true); f.SetFontSize(20); f.SetFontList("Arial"); }),
         [](const F& r) {
             EXPECT_TRUE(r.IsBold());
             EXPECT_FALSE(r.IsItalic());
             // 20 px × 20 = 400 twips.
             EXPECT_EQ(r.GetFontSizeInTwips(), 400);
             EXPECT_STREQ(r.GetFontList().ToCStr(), "Arial");
             EXPECT_EQ(r.GetAlpha(), 0x40);
             EXPECT_STREQ(r.GetUrl().ToCStr(), "http://a");
         }},
        {"nothing present changes nothing", GMvTextFormat(), [](const F& r) {
             EXPECT_STREQ(r.GetFontList().ToCStr(), "Times New Roman");
             // This is black with the base's alpha, showing that the earlier cases left the base
             // unchanged.
             EXPECT_EQ(r.GetColor32(), 0x40000000u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Merge returns a new format, so the base is the same for every case.
        c.check(base.Merge(c.over));
    }
}

TEST(GMvTextFormat, IntersectionKeepsSharedValues)
{
    GMvTextFormat a, b;
    a.InitByDefaultValues();
    b.InitByDefaultValues();
    b.SetFontSize(30);
    b.SetFontList("times new roman");
    a.SetUrl("http://x");
    b.SetUrl("HTTP://X");
    a.SetBold(true);
    // Only properties present in both with equal values survive. Size (240 vs 600 twips) and bold
    // (true vs false) drop out. The font list and the URL differ only in case and are kept.
    GMvTextFormat r = a.Intersection(b);
    EXPECT_FALSE(r.IsFontSizePresent());
    EXPECT_FALSE(r.IsBoldPresent());
    EXPECT_TRUE(r.IsItalicPresent() && r.IsColorPresent() && r.IsFontListPresent());
    EXPECT_TRUE(r.HasUrl());
    GMvTextFormat emptyUrl;
    emptyUrl.SetUrl("");
    // An empty URL does not survive even when intersected with itself.
    EXPECT_FALSE(emptyUrl.Intersection(emptyUrl).IsUrlPresent());
}

TEST(GMvTextFormat, FontHandleDroppedWhenTheFontChanges)
{
    // A new font name (not just a new case) or a change of bold or italic drops the handle.
    // Underline, kerning and setting an unchanged value do not.
    struct Case { const char* what; void (*change)(GMvTextFormat&); bool kept; } cases[] = {
        {"same name other case", [](F& f) { f.SetFontList("ARIAL"); }, true},
        {"other name", [](F& f) { f.SetFontList("Verdana"); }, false},
        {"bold unchanged", [](F& f) { f.SetBold(false); }, true},
        {"bold changed", [](F& f) { f.SetBold(true); }, false},
        {"italic changed", [](F& f) { f.SetItalic(true); }, false},
        {"underline", [](F& f) { f.SetUnderline(true); }, true},
        {"kerning", [](F& f) { f.SetKerning(true); }, true},
    };
    for (const Case& c : cases) {
        // The count starts at 1 here. The format adds one, making 2; dropping the handle or
        // destroying the format returns it to 1, and Release below frees it.
        GMvFontHandle* handle = new GMvFontHandle(nullptr, nullptr, "Arial");
        {
            GMvTextFormat f;
            f.SetFontList("Arial");
            f.SetBold(false);
            f.SetFontHandle(handle);
            EXPECT_EQ(handle->GetRefCount(), 2);
            c.change(f);
            EXPECT_EQ(f.GetFontHandle() != nullptr, c.kept) << c.what;
            EXPECT_EQ(handle->GetRefCount(), c.kept ? 2 : 1) << c.what;
        }
        EXPECT_EQ(handle->GetRefCount(), 1) << c.what;
        handle->Release();
    }
    // A null handle is present all the same, and goes the same way.
    GMvTextFormat f;
    f.SetFontList("Arial");
    // Setting null still marks the handle present, and a font change clears that mark just the
    // same.
    f.SetFontHandle(nullptr);
    EXPECT_TRUE(f.IsFontHandlePresent());
    f.SetFontList("Verdana");
    EXPECT_FALSE(f.IsFontHandlePresent());
}

TEST(GMvTextFormat, SameFontByListOrByHandle)
{
    GMvFontHandle* arial = new GMvFontHandle(nullptr, nullptr, "Arial");
    GMvFontHandle* other = new GMvFontHandle(nullptr, nullptr, "Arial");
    struct Side { const char* list; GMvFontHandle* handle; bool bold; };
    // Two formats count as the same font when their lists match ignoring case or they hold the
    // very same handle. Two distinct handles with one name do not, and differing bold breaks the
    // match either way.
    struct Case { const char* what; Side a, b; bool same; } cases[] = {
        {"lists equal ignoring case", {"Arial", nullptr, false}, {"ARIAL", nullptr, false}, true},
        {"other lists, one handle", {"Arial", arial, false}, {"Helvetica,Arial", arial, false}, true},
        {"other lists, other handles", {"Arial", arial, false}, {"Helvetica", other, false}, false},
        {"one list, one handle", {nullptr, arial, false}, {"Arial", arial, false}, true},
        {"same list, other style", {"Arial", nullptr, false}, {"Arial", nullptr, true}, false},
    };
    for (const Case& c : cases) {
        auto make = [](const Side& s) {
            GMvTextFormat f;
            if (s.list)
                f.SetFontList(s.list);
            f.SetBold(s.bold);
            if (s.handle)
                f.SetFontHandle(s.handle);
            return f;
        };
        EXPECT_EQ(make(c.a).IsFontSame(make(c.b)), c.same) << c.what;
    }
    arial->Release();
    other->Release();
}

TEST(GMvTextFormat, ImageDescriptor)
{
    GMvTextFormat f;
    // A null descriptor still counts as present.
    f.SetImageDesc(nullptr);
    EXPECT_TRUE(f.IsImageDescPresent());
    EXPECT_EQ(f.GetImageDesc(), nullptr);

    GPtr<GMvTextHTMLImageTagDesc> a = GPtr<GMvTextHTMLImageTagDesc>::Adopt(new GMvTextHTMLImageTagDesc());
    GPtr<GMvTextHTMLImageTagDesc> b = GPtr<GMvTextHTMLImageTagDesc>::Adopt(new GMvTextHTMLImageTagDesc());
    a->Url = b->Url = "pic.png";
    a->ScreenWidth = 400;  // the size does not take part
    GMvTextFormat fa, fb;
    fa.SetImageDesc(a);
    fb.SetImageDesc(b);
    EXPECT_TRUE(fa == fb);
    EXPECT_EQ(fa.GetHash(), fb.GetHash());
    // Unlike the screen width, HSpace takes part in equality.
    b->HSpace = 20;
    EXPECT_FALSE(fa == fb);
}

TEST(GMvTextParagraphFormat, TabStopsAndEquality)
{
    P a, b;
    const UInt32 stops[] = {10, 20};
    a.SetTabStops(stops, 2);
    b.SetTabStopsNum(2);
    b.SetTabStopsElement(0, 10);
    b.SetTabStopsElement(1, 20);
    b.SetTabStopsElement(2, 99);  // past the count: nothing
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.GetHash(), b.GetHash());
    UInt32 count = 0;
    // The count comes back through the out parameter alongside the array.
    EXPECT_EQ(b.GetTabStops(&count)[1], 20u);
    EXPECT_EQ(count, 2u);

    P copy(a);
    // A copy owns a separate array with equal contents.
    EXPECT_NE(copy.GetTabStops(nullptr), a.GetTabStops(nullptr));
    EXPECT_TRUE(copy == a);

    // A count of zero clears the tab stops entirely: no presence and a null array.
    a.SetTabStops(stops, 0);
    EXPECT_FALSE(a.IsPresent(P::Present_TabStops));
    EXPECT_EQ(a.GetTabStops(&count), nullptr);
    EXPECT_FALSE(a == b);
}

TEST(GMvTextParagraphFormat, MergeIntersectAndDefaults)
{
    P a, b;
    a.SetAlignment(P::Align_Center);
    a.SetLeading(-2);
    a.SetDisplay(P::Display_Block);
    b.SetAlignment(P::Align_Right);
    b.SetIndent(5);
    const UInt32 stops[] = {40};
    b.SetTabStops(stops, 1);

    // b's present properties win, such as alignment Right. a's leading of -2 stays because b has
    // none.
    P m = a.Merge(b);
    EXPECT_EQ(m.GetAlignment(), P::Align_Right);
    EXPECT_EQ(m.GetLeading(), -2);
    EXPECT_EQ(m.GetIndent(), 5);
    UInt32 count = 0;
    ASSERT_NE(m.GetTabStops(&count), nullptr);
    EXPECT_EQ(count, 1u);

    // Alignment, indent and tab stops are equal in m and b; leading is present only in m, so it
    // drops out.
    P x = m.Intersection(b);
    EXPECT_TRUE(x.IsPresent(P::Present_Alignment) && x.IsPresent(P::Present_Indent) && x.IsPresent(P::Present_TabStops));
    EXPECT_FALSE(x.IsPresent(P::Present_Leading));

    // The reset brings back left alignment and clears indent, tab stops and leading, but display
    // keeps Block.
    m.InitByDefaultValues();
    EXPECT_TRUE(m.IsLeftAlignment());
    EXPECT_FALSE(m.IsPresent(P::Present_Indent) || m.IsPresent(P::Present_TabStops) || m.IsPresent(P::Present_Leading));
    EXPECT_EQ(m.GetDisplay(), P::Display_Block);  // kept
}

TEST(GMvTextAllocator, InternsEqualFormatsOnce)
{
    GPtr<GMvTextAllocator> alloc = GPtr<GMvTextAllocator>::Adopt(new GMvTextAllocator());
    GMvTextFormat a, b;
    a.SetFontList("Arial");
    b.SetFontList("arial");
    // "Arial" and "arial" compare equal, so both map to one interned format.
    EXPECT_EQ(alloc->AllocateTextFormat(a), alloc->AllocateTextFormat(b));
    b.SetBold(true);
    EXPECT_NE(alloc->AllocateTextFormat(a), alloc->AllocateTextFormat(b));
    // There are two entries: the shared one and the bold one.
    EXPECT_EQ(alloc->GetTextFormatCount(), 2u);
    P p;
    p.SetLeading(3);
    // A copy of p finds the entry p already made.
    EXPECT_EQ(alloc->AllocateParagraphFormat(p), alloc->AllocateParagraphFormat(P(p)));
}

} // namespace
