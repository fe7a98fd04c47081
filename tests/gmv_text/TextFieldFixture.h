// A document view over a fixed-pitch test font: every glyph advances half
// an em, ascent 3/4 and descent 1/4 of an em. At 20 pixels a glyph is 200
// twips wide and a line 400 twips high with its baseline at 300.
#pragma once

#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Kernel/GStd.h"
#include "Gmv/Loader/GMvFontResource.h"
#include "Gmv/Text/GMvFontHandle.h"
#include "Gmv/Text/GMvFontManager.h"
#include "Gmv/Text/GMvTextDocView.h"

#include <string>
#include <vector>

namespace TextTest {

// Metrics are in glyph units of 1024 to the em, since an advance of 512 is half an em. At 20
// pixels (400 twips) each unit is 400/1024 twip, which turns 512 into 200 twips.
class FixedFont : public GMvFont
{
public:
    // The defaults give the header's line. 768/1024 × 400 = 300 twips to the baseline, and the 256
    // of descent adds 100 more, for a 400-twip line.
    FixedFont(float ascent = 768, float descent = 256) : GMvFont(FF_HasLayout)
    {
        Ascent = ascent;
        Descent = descent;
    }
    GMvTextureGlyphData* GetTextureGlyphData() const override { return nullptr; }
    // Every other code is its own glyph index, so '#' is the only character the layout sees as
    // having no glyph.
    int GetGlyphIndex(UInt16 code) const override { return code == '#' ? -1 : code; }  // '#' is missing
    bool IsHintedVectorGlyph(int, unsigned) const override { return false; }
    bool IsHintedRasterGlyph(int, unsigned) const override { return false; }
    GMvShapeBase* GetGlyphShape(int, unsigned) override { return nullptr; }
    const GMvGlyphRaster* GetGlyphRaster(int, unsigned) override { return nullptr; }
    float GetAdvance(int) const override { return 512; }
    // Only the pair 'A' then 'V' kerns. At 20 pixels its -256 is -100 twips, so "AV" spans 300
    // twips instead of 400.
    float GetKerningAdjustment(unsigned a, unsigned b) const override { return (a == 'A' && b == 'V') ? -256 : 0; }
    float GetGlyphWidth(int) const override { return 512; }
    float GetGlyphHeight(int) const override { return 1024; }
    // The box runs y down from -768 to 256 about the baseline, matching the ascent and descent.
    GRectF& GetGlyphBounds(int, GRectF* r) const override { *r = GRectF(0, -768, 512, 256); return *r; }
    const char* GetName() const override { return "Fixed"; }
};

class RecordingLog : public GMvLog
{
public:
    // Each logged call becomes one whole message string, which is what Count searches.
    void LogMessageVarg(unsigned, const char* fmt, va_list args) override
    {
        char buf[2048];
        G_vsprintf(buf, sizeof(buf), fmt, args);
        Messages.push_back(buf);
    }
    int Count(const std::string& text) const
    {
        int n = 0;
        for (const auto& m : Messages)
            n += m.find(text) != std::string::npos;
        return n;
    }
    std::vector<std::string> Messages;
};

// A multiline document view in the fixed font at 20 pixels.
struct Field
{
    GPtr<GMvTextAllocator> Alloc = GPtr<GMvTextAllocator>::Adopt(new GMvTextAllocator());
    GPtr<RecordingLog> Log = GPtr<RecordingLog>::Adopt(new RecordingLog());
    GPtr<GMvFontManager> Fonts = GPtr<GMvFontManager>::Adopt(new GMvFontManager(nullptr, nullptr));
    // Members initialise in declaration order, so Alloc, Log and Fonts already exist when the view
    // is built from them.
    GPtr<GMvTextDocView> View = GPtr<GMvTextDocView>::Adopt(new GMvTextDocView(Alloc, Fonts, Log));
    GPtr<FixedFont> Font;
    GPtr<GMvFontResource> Resource;
    GMvFontHandle* Handle = nullptr;

    // A field whose text area is width x height twips (the view is 80 larger).
    explicit Field(float width, float height = 4000, FixedFont* font = nullptr)
    {
        // A font passed in is adopted, so the Field takes over the caller's reference.
        Font = GPtr<FixedFont>::Adopt(font ? font : new FixedFont());
        Resource = GPtr<GMvFontResource>::Adopt(new GMvFontResource(Font, (GMvMovieDefImpl*)nullptr));
        // The handle starts with one reference, which the Field owns. SetFontHandle adds its own
        // reference for the format.
        Handle = new GMvFontHandle(nullptr, Resource, "Fixed");
        GMvTextFormat f;
        f.InitByDefaultValues();
        f.SetFontList("Fixed");
        f.SetFontSize(20);
        f.SetFontHandle(Handle);
        View->SetDefaultTextFormat(f);
        View->SetViewRect(GRectF(0, 0, width + 80, height + 80));
        View->SetMultiline(true);
    }
    // This drops only the reference made above; formats that still hold the handle keep theirs.
    ~Field() { Handle->Release(); }

    // The view always reformats first, then slices the whole text by each line's position and
    // length. End characters show as '|', so a line "ab\n" reads "ab|".
    std::vector<std::string> LineTexts()
    {
        View->Format();
        std::vector<std::string> out;
        GString all;
        View->GetText(&all);
        std::string text = all.ToCStr();
        GMvTextLineBuffer& lb = View->GetLineBuffer();
        for (UPInt i = 0; i < lb.GetLineCount(); ++i) {
            const GMvTextLineBuffer::Line* l = lb.GetLine(i);
            // The line positions serve as offsets into the UTF-8 string, so they line up when
            // every character takes one byte.
            std::string s = text.substr((UPInt)l->GetTextPos(), l->GetTextLength());
            for (char& c : s)
                if (c == '\n' || c == '\r')
                    c = '|';
            out.push_back(s);
        }
        return out;
    }
    // Unlike LineTexts, this formats only when the view needs it.
    const GMvTextLineBuffer::Line* Line(UPInt i) { View->FormatIfNeeded(); return View->GetLineBuffer().GetLine(i); }
};

} // namespace TextTest
