/*
 * Holds laid-out text lines, each in one heap block. A block holds a header, eight-byte glyph
 * entries and format slots. The header takes a short form when the counts and metrics fit it, else
 * a long form, and the size word says which. GlyphInserter fills a line's glyphs and attaches
 * font, colour and image slots, holding references to fonts and images. GlyphIterator walks the
 * glyphs, carrying the last font, colour and image forward to glyphs without slots, and applies
 * highlights. The buffer owns the line blocks and frees them. It answers lookups by text position
 * and y offset, checks visibility against the view, and scales all metrics.
 */
#include "Gmv/Text/GMvTextLineBuffer.h"

#include "Gmv/Kernel/GSaturate.h"

#include "Gmv/Text/GMvTextHighlighter.h"

#include "Gmv/Text/GMvFontHandle.h"
#include "Gmv/Text/GMvTextImageDesc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Header layouts (byte offsets). Long form: size 0, glyph count 4, text
// position 8, x 12, y 16, width 20, height 24, paragraph id 28, text length
// 32, paragraph change count 36, baseline 38, leading 40, glyphs from 42.
// Short form: size 0, paragraph id 4, text position (24 bits) and length
// (8 bits) 8, x 12, y 16, width 20, height 22, change count 24, baseline
// 26, glyph count 28, leading 29, glyphs from 30. Format slots follow the
// glyphs at the next slot-aligned offset.

namespace {

const UPInt kSlotSize = sizeof(GMvTextLineBuffer::FormatSlot);

UPInt AlignSlot(UPInt off)
{
    // Rounds up to the next multiple of the slot size by masking, which holds only when that size
    // is a power of two.
    return (off + kSlotSize - 1) & ~(kSlotSize - 1);
}

// Saturates into 0..65535, the range of the short form's 16-bit fields.
SInt32 Clamp16(float v) { return GSaturate<SInt32>(v, 0, 65535); }

} // namespace

// ---- glyph entries ------------------------------------------------------------------

void GMvTextLineBuffer::GlyphEntry::SetAdvance(float twips)
{
    // Only the magnitude is stored, in 16 bits, and the sign goes into a flag. For example, -300
    // stores 300 with Flag_NegativeAdvance set, and values beyond ±65535 saturate.
    const SInt32 v = GSaturate<SInt32>(twips, -65535, 65535);
    if (v < 0) {
        Advance = (UInt16)(-v);
        Flags |= Flag_NegativeAdvance;
    } else {
        Advance = (UInt16)v;
        Flags &= ~Flag_NegativeAdvance;
    }
}

void GMvTextLineBuffer::GlyphEntry::SetFontSize(float pixels)
{
    // Negative sizes and NaN (which fails the comparison) become 0.
    if (!(pixels > 0))
        pixels = 0;
    UInt32 value;
    // Sizes below 256 with a fractional part are stored in sixteenths with a flag, so 12.5 stores
    // 200 with Flag_FractionalSize. A size of 12.0 stores 12 without the flag. Larger sizes keep
    // whole pixels, capped at 4095.
    if (pixels < 256.0f && ((UInt32)(pixels * 16.0f) & 15) != 0) {
        value = (UInt32)(pixels * 16.0f);
        Flags |= Flag_FractionalSize;
    } else {
        value = pixels > 4095.0f ? 4095u : (UInt32)pixels;
        Flags &= ~Flag_FractionalSize;
    }
    // Only the low 12 bits are written; the upper four bits of SizeAndLength are left as they
    // were.
    SizeAndLength = (UInt16)((SizeAndLength & 0xF000) | (value & 0xFFF));
}

// ---- lines ----------------------------------------------------------------------------

UPInt GMvTextLineBuffer::Line::GetAllocSize(unsigned glyphs, unsigned slots, bool longForm)
{
    // The header is 42 bytes (long form) or 30 bytes (short form), plus 8 bytes per glyph, rounded
    // up to slot alignment, then one slot per format slot. For example, a short form with 3 glyphs
    // needs 54 bytes before rounding.
    return AlignSlot((longForm ? 42 : 30) + (UPInt)glyphs * 8) + (UPInt)slots * kSlotSize;
}

bool GMvTextLineBuffer::Line::FitsShortForm(unsigned glyphs, SInt32 textPos, unsigned textLength, SInt32 leading,
                                            SInt32 height, SInt32 width)
{
    // Every field must fit its short-form width. That means one byte for the glyph count, the
    // leading (-128..127) and the length (below 256), 24 bits for the text position, and 16 bits
    // for width and height.
    return glyphs <= 255 && FitsShortTextPos(textPos) && textLength < 256 && leading >= -128 && leading <= 127 &&
           height >= 0 && height <= 65535 && width < 65536;
}

UInt32 GMvTextLineBuffer::Line::Word(UPInt off) const
{
    UInt32 v;
    // memcpy reads words at offsets that need not be aligned, without breaking aliasing rules.
    std::memcpy(&v, Bytes() + off, 4);
    return v;
}

void GMvTextLineBuffer::Line::SetWord(UPInt off, UInt32 v)
{
    std::memcpy(Bytes() + off, &v, 4);
}

UInt16 GMvTextLineBuffer::Line::Half(UPInt off) const
{
    UInt16 v;
    std::memcpy(&v, Bytes() + off, 2);
    return v;
}

void GMvTextLineBuffer::Line::SetHalf(UPInt off, UInt16 v)
{
    std::memcpy(Bytes() + off, &v, 2);
}

UPInt GMvTextLineBuffer::Line::FormatOffset() const
{
    return AlignSlot(GlyphsOffset() + (UPInt)GetGlyphCount() * 8);
}

unsigned GMvTextLineBuffer::Line::GetGlyphCount() const
{
    return IsShortForm() ? Bytes()[28] : Word(4);
}

unsigned GMvTextLineBuffer::Line::GetFormatSlotCount() const
{
    // Counts every slot allocated after the glyphs, whether written yet or not.
    UPInt off = FormatOffset(), size = GetAllocSize();
    return size > off ? (unsigned)((size - off) / kSlotSize) : 0;
}

GMvTextLineBuffer::GlyphEntry* GMvTextLineBuffer::Line::GetGlyphs()
{
    return reinterpret_cast<GlyphEntry*>(Bytes() + GlyphsOffset());
}

GMvTextLineBuffer::FormatSlot* GMvTextLineBuffer::Line::GetFormatData()
{
    return reinterpret_cast<FormatSlot*>(Bytes() + FormatOffset());
}

SInt32 GMvTextLineBuffer::Line::GetTextPos() const
{
    if (!IsShortForm())
        return (SInt32)Word(8);
    // The short form stores the position in 24 bits, and the all-ones value 0xFFFFFF reads back as
    // -1.
    UInt32 v = Word(8) & 0xFFFFFF;
    return v == 0xFFFFFF ? -1 : (SInt32)v;
}

void GMvTextLineBuffer::Line::SetTextPos(SInt32 pos)
{
    // The short form keeps the length in the top byte. A position of -1 masks to 0xFFFFFF, which
    // GetTextPos turns back into -1.
    if (!IsShortForm())
        SetWord(8, (UInt32)pos);
    else
        SetWord(8, (Word(8) & 0xFF000000u) | ((UInt32)pos & 0xFFFFFF));
}

unsigned GMvTextLineBuffer::Line::GetTextLength() const
{
    return IsShortForm() ? Word(8) >> 24 : Word(32);
}

void GMvTextLineBuffer::Line::SetTextLength(unsigned n)
{
    // In the short form a length above 255 is stored as 255.
    if (!IsShortForm())
        SetWord(32, n);
    else
        SetWord(8, (Word(8) & 0xFFFFFF) | ((n > 255 ? 255u : n) << 24));
}

SInt32 GMvTextLineBuffer::Line::GetWidth() const { return IsShortForm() ? Half(20) : (SInt32)Word(20); }
void GMvTextLineBuffer::Line::SetWidth(SInt32 w)
{
    // Short-form width and height are clamped to 0..65535; the long form stores the value
    // unchanged.
    if (IsShortForm())
        SetHalf(20, (UInt16)Clamp16((float)w));
    else
        SetWord(20, (UInt32)w);
}
SInt32 GMvTextLineBuffer::Line::GetHeight() const { return IsShortForm() ? Half(22) : (SInt32)Word(24); }
void GMvTextLineBuffer::Line::SetHeight(SInt32 h)
{
    if (IsShortForm())
        SetHalf(22, (UInt16)Clamp16((float)h));
    else
        SetWord(24, (UInt32)h);
}
SInt32 GMvTextLineBuffer::Line::GetBaseline() const { return IsShortForm() ? Half(26) : Half(38); }
// The baseline is a clamped 16-bit field in both forms.
void GMvTextLineBuffer::Line::SetBaseline(SInt32 b) { SetHalf(IsShortForm() ? 26 : 38, (UInt16)Clamp16((float)b)); }
SInt32 GMvTextLineBuffer::Line::GetLeading() const
{
    // The leading is signed: one byte in the short form, 16 bits in the long form. The setter
    // clamps to that range, so 200 becomes 127 in the short form.
    return IsShortForm() ? (SInt32)(SByte)Bytes()[29] : (SInt32)(SInt16)Half(40);
}
void GMvTextLineBuffer::Line::SetLeading(SInt32 l)
{
    if (IsShortForm())
        Bytes()[29] = (UByte)(SByte)(l > 127 ? 127 : (l < -128 ? -128 : l));
    else
        SetHalf(40, (UInt16)(SInt16)(l > 32767 ? 32767 : (l < -32768 ? -32768 : l)));
}
UInt32 GMvTextLineBuffer::Line::GetParagraphId() const { return Word(IsShortForm() ? 4 : 28); }
void GMvTextLineBuffer::Line::SetParagraphId(UInt32 id) { SetWord(IsShortForm() ? 4 : 28, id); }
UInt16 GMvTextLineBuffer::Line::GetParagraphModId() const { return Half(IsShortForm() ? 24 : 36); }
void GMvTextLineBuffer::Line::SetParagraphModId(UInt16 m) { SetHalf(IsShortForm() ? 24 : 36, m); }

void GMvTextLineBuffer::Line::ReleaseGlyphs()
{
    // Slots are consumed in the order AddFormatData wrote them: font, colour, image. Each font and
    // image reference is released, and colour slots are only stepped over.
    if (!IsInitialized())
        return;
    const GlyphEntry* glyphs = GetGlyphs();
    FormatSlot* slots = GetFormatData();
    unsigned slotCount = GetFormatSlotCount(), s = 0;
    for (unsigned i = 0, n = GetGlyphCount(); i < n; ++i) {
        const GlyphEntry& g = glyphs[i];
        if (!g.Has(GlyphEntry::Flag_FormatData))
            continue;
        if (g.Has(GlyphEntry::Flag_Font) && s < slotCount) {
            if (slots[s].pFont)
                slots[s].pFont->Release();
            ++s;
        }
        if (g.Has(GlyphEntry::Flag_Color) && s < slotCount)
            ++s;
        if (g.Has(GlyphEntry::Flag_Image) && s < slotCount) {
            if (slots[s].pImage)
                slots[s].pImage->Release();
            ++s;
        }
    }
    // With the glyph count at zero, a second call releases nothing.
    if (IsShortForm())
        Bytes()[28] = 0;
    else
        SetWord(4, 0);
}

bool GMvTextLineBuffer::Line::EndsWithNewLine() const
{
    unsigned n = GetGlyphCount();
    if (n == 0)
        return false;
    const GlyphEntry& g = GetGlyphs()[n - 1];
    // Only a last glyph that is flagged as a new line and covers at least one character counts.
    return g.Has(GlyphEntry::Flag_NewLine) && g.GetLength() > 0;
}

// ---- inserter -------------------------------------------------------------------------

GMvTextLineBuffer::GlyphEntry* GMvTextLineBuffer::GlyphInserter::AddGlyph()
{
    // Answers null once the line's glyph capacity is used up. The new glyph starts cleared.
    if (GlyphCount >= GlyphCapacity)
        return nullptr;
    GlyphEntry* g = pGlyphs + GlyphCount++;
    g->Clear();
    return g;
}

unsigned GMvTextLineBuffer::GlyphInserter::CountSlots(UInt16 flags)
{
    return ((flags & GlyphEntry::Flag_Font) ? 1 : 0) + ((flags & GlyphEntry::Flag_Color) ? 1 : 0) +
           ((flags & GlyphEntry::Flag_Image) ? 1 : 0);
}

bool GMvTextLineBuffer::GlyphInserter::AddFormatData(UInt16 which, GMvFontHandle* font, UInt32 color,
                                                     GMvTextImageDesc* image)
{
    // Fails when there is no glyph yet, when no known slot kind is asked for, or when the slots
    // would not fit the remaining capacity.
    which &= GlyphEntry::Flag_Font | GlyphEntry::Flag_Color | GlyphEntry::Flag_Image;
    if (!GlyphCount || !which || SlotIndex + CountSlots(which) > SlotCapacity)
        return false;
    GlyphEntry& g = pGlyphs[GlyphCount - 1];
    if (g.Has(GlyphEntry::Flag_FormatData))
        return false;  // a glyph's slots are written once, in font, colour, image order
    if (which & GlyphEntry::Flag_Font) {
        // Each slot holds its own reference to the font or image, released by ReleaseGlyphs or
        // ReleaseSlotsFrom.
        if (font)
            font->AddRef();
        pSlots[SlotIndex++].pFont = font;
    }
    if (which & GlyphEntry::Flag_Color)
        pSlots[SlotIndex++].Color = color;
    if (which & GlyphEntry::Flag_Image) {
        if (image)
            image->AddRef();
        pSlots[SlotIndex++].pImage = image;
    }
    // The flags tell readers which slots follow for this glyph, in font, colour, image order.
    g.Set(which | GlyphEntry::Flag_FormatData);
    return true;
}

void GMvTextLineBuffer::GlyphInserter::ReleaseSlotsFrom(unsigned glyphFrom, unsigned slotFrom)
{
    // slotFrom must be the slot index at which glyphFrom's slots begin, or the references released
    // would belong to other glyphs.
    unsigned s = slotFrom;
    for (unsigned i = glyphFrom; i < GlyphCount && s < SlotIndex; ++i) {
        const GlyphEntry& g = pGlyphs[i];
        if (!g.Has(GlyphEntry::Flag_FormatData))
            continue;
        if (g.Has(GlyphEntry::Flag_Font) && s < SlotIndex) {
            if (pSlots[s].pFont)
                pSlots[s].pFont->Release();
            ++s;
        }
        if (g.Has(GlyphEntry::Flag_Color) && s < SlotIndex)
            ++s;
        if (g.Has(GlyphEntry::Flag_Image) && s < SlotIndex) {
            if (pSlots[s].pImage)
                pSlots[s].pImage->Release();
            ++s;
        }
    }
}

void GMvTextLineBuffer::GlyphInserter::ResetTo(const GlyphInserter& earlier)
{
    // Rolls back to a snapshot taken earlier. References taken since are released, then the
    // counters are restored, so later AddGlyph and AddFormatData calls reuse that space.
    ReleaseSlotsFrom(earlier.GlyphCount, earlier.SlotIndex);
    *this = earlier;
}

// ---- iterator -------------------------------------------------------------------------

GMvTextLineBuffer::GlyphIterator::GlyphIterator(const Line& line, const GMvTextHighlighter* highlighter)
    : pGlyphs(line.GetGlyphs()), pSlots(line.GetFormatData()), Count(line.GetGlyphCount())
{
    // Highlighting applies only when the highlighter has entries and the line has a text position.
    // The start position moves past a correction that lies before it. For example, text position
    // 50 with a correction of length 3 at position 10 gives 53.
    if (highlighter && highlighter->GetCount() && line.GetTextPos() >= 0) {
        pHighlighter = highlighter;
        DisplayPos = (UInt32)line.GetTextPos();
        if (highlighter->GetCorrectionLength() && DisplayPos > highlighter->GetCorrectionPos())
            DisplayPos += highlighter->GetCorrectionLength();
    }
    if (Index < Count)
        Load();
}

void GMvTextLineBuffer::GlyphIterator::ApplyHighlight()
{
    // The highlight is looked up for the one position of the current glyph.
    const GMvTextHighlightPosIterator at = pHighlighter->GetPosIterator(DisplayPos, DisplayPos + 1);
    const GMvTextHighlightStyle& style = at.GetCurrent().Style;
    if (style.HasTextColor())
        Color = style.TextColor;
    if (style.GetUnderlineStyle())
        UnderlineStyle = style.GetUnderlineStyle();
    // Also for a highlight without an underline style of its own (the
    // selection): an underline of the text's format takes the highlighted
    // colour, so it stays visible on the highlight's background.
    UnderlineColor = style.HasUnderlineColor() ? style.UnderlineColor : Color;
}

GMvTextLineBuffer::GlyphIterator::~GlyphIterator()
{
    // The iterator holds its own references to the current font and image.
    if (pFont)
        pFont->Release();
    if (pImage)
        pImage->Release();
}

void GMvTextLineBuffer::GlyphIterator::Load()
{
    const GlyphEntry& g = pGlyphs[Index];
    // A glyph without slots keeps the font, colour and image of the last glyph that had them.
    if (g.Has(GlyphEntry::Flag_FormatData)) {
        if (g.Has(GlyphEntry::Flag_Font)) {
            GMvFontHandle* f = pSlots[SlotIndex++].pFont;
            if (f)
                f->AddRef();
            // The new font is referenced before the old one is released, so the same font never
            // drops to zero in between.
            if (pFont)
                pFont->Release();
            pFont = f;
        }
        if (g.Has(GlyphEntry::Flag_Color))
            Color = OriginalColor = pSlots[SlotIndex++].Color;
        if (g.Has(GlyphEntry::Flag_Image)) {
            GMvTextImageDesc* im = pSlots[SlotIndex++].pImage;
            if (im)
                im->AddRef();
            if (pImage)
                pImage->Release();
            pImage = im;
        }
    }
    // The colour is reset every glyph, so a highlight colour set for the previous glyph does not
    // carry over.
    Color = OriginalColor;
    if (g.Has(GlyphEntry::Flag_Underline)) {
        UnderlineStyle = 1;
        UnderlineColor = Color;
    } else {
        UnderlineStyle = 0;
    }
    // Glyphs covering no characters take no highlight.
    if (pHighlighter && g.GetLength())
        ApplyHighlight();
}

void GMvTextLineBuffer::GlyphIterator::operator++()
{
    // The display position moves by the glyph's length before stepping. Past the last glyph, the
    // iterator stays where it is.
    if (Index < Count)
        DisplayPos += pGlyphs[Index].GetLength();
    if (Index < Count && ++Index < Count)
        Load();
}

// ---- buffer ---------------------------------------------------------------------------

GMvTextLineBuffer::GMvTextLineBuffer() = default;

GMvTextLineBuffer::~GMvTextLineBuffer()
{
    // The cache goes first, then every line block with its references.
    InvalidateCache();
    RemoveAllLines();
}

GMvTextLineBuffer::Line* GMvTextLineBuffer::InsertNewLine(UPInt index, unsigned glyphCount, unsigned slotCount,
                                                           bool longForm)
{
    // More than 255 glyphs do not fit the one-byte short-form count, so the long form is used.
    if (!longForm && glyphCount > 255)
        longForm = true;
    UPInt size = Line::GetAllocSize(glyphCount, slotCount, longForm);
    // The size must fit the size field of the header word; a larger line is refused with null.
    if (size > Line::SizeMask)
        return nullptr;
    void* mem = GMemory::Alloc(size);
    if (!mem)
        return nullptr;
    // The block is zeroed, so every field starts at zero and every slot pointer is null, which the
    // release loops skip.
    std::memset(mem, 0, size);
    Line* line = static_cast<Line*>(mem);
    line->SetWord(0, (UInt32)size | (longForm ? 0 : Line::ShortFormFlag));
    if (longForm)
        line->SetWord(4, glyphCount);
    else
        line->Bytes()[28] = (UByte)glyphCount;
    // An index past the end appends the line.
    if (index > Lines.GetSize())
        index = Lines.GetSize();
    // If the array cannot take the line, its block is freed and null is returned.
    if (!Lines.InsertAt(index, line)) {
        GMemory::Free(mem);
        return nullptr;
    }
    InvalidateCacheFlag();
    return line;
}

void GMvTextLineBuffer::RemoveLines(UPInt index, UPInt count)
{
    // An index past the end removes nothing, and a count reaching beyond the end is cut to the
    // last line.
    if (index >= Lines.GetSize())
        return;
    if (count > Lines.GetSize() - index)
        count = Lines.GetSize() - index;
    for (UPInt i = index; i < index + count; ++i) {
        // Font and image references are released before the block that holds them is freed.
        Lines[i]->ReleaseGlyphs();
        GMemory::Free(Lines[i]);
    }
    Lines.RemoveMultipleAt(index, count);
    InvalidateCacheFlag();
}

GMvTextLineBuffer::Line* GMvTextLineBuffer::GetLine(UPInt index)
{
    if (index >= Lines.GetSize())
        return nullptr;
    // The line can be changed through the returned pointer, so any cached state is marked invalid.
    InvalidateCacheFlag();
    return Lines[index];
}

float GMvTextLineBuffer::GetVScrollOffsetInTwips() const
{
    // Zero when the first line is the first visible one, or when the first visible index is out of
    // range. Otherwise the y distance between the two lines.
    if (FirstVisibleLine == 0 || FirstVisibleLine >= Lines.GetSize())
        return 0;
    return (float)(Lines[FirstVisibleLine]->GetOffsetY() - Lines[0]->GetOffsetY());
}

bool GMvTextLineBuffer::IsLineVisible(UPInt index, float yOffset) const
{
    if (index < FirstVisibleLine || index >= Lines.GetSize())
        return false;
    const Line* l = Lines[index];
    // A line may reach 20 twips past the view height. The first visible line needs only its top
    // inside that limit, and later lines need their bottom inside it.
    float limit = ViewRect.Height() + 20;
    if (index == FirstVisibleLine)
        return l->GetOffsetY() + yOffset <= limit;
    return l->GetBottom() + yOffset <= limit;
}

bool GMvTextLineBuffer::IsPartiallyVisible(float yOffset) const
{
    if (FirstVisibleLine >= Lines.GetSize())
        return false;
    const Line* l = Lines[FirstVisibleLine];
    // A line with zero width or height never counts as cut off.
    if (l->GetWidth() == 0 || l->GetHeight() == 0)
        return false;
    float limit = ViewRect.Height() + 20;
    return l->GetOffsetY() + yOffset <= limit && l->GetBottom() + yOffset > limit;
}

SInt32 GMvTextLineBuffer::GetMinLineHeight() const
{
    if (Lines.IsEmpty())
        return 0;
    SInt32 m = Lines[0]->GetHeight();
    for (const Line* l : Lines)
        if (l->GetHeight() < m)
            m = l->GetHeight();
    return m;
}

UPInt GMvTextLineBuffer::FindLineByTextPos(UPInt pos) const
{
    UPInt n = Lines.GetSize();
    if (n == 0)
        return 0;
    UPInt lo = 0, hi = n;
    while (lo < hi) {
        UPInt mid = (lo + hi) / 2;
        const Line* l = Lines[mid];
        SInt32 start = l->GetTextPos();
        UPInt end = (UPInt)(start < 0 ? 0 : start) + l->GetTextLength();
        if (end > pos || (UPInt)start == pos)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo < n ? lo : n - 1;
}

// One binary search: a line holding y (with its leading) is a hit; a line
// above y sends the search down. Without a hit it ends on the first line
// whose top is not above y (the line below a gap), or past the last.
UPInt GMvTextLineBuffer::SearchLineAtYOffset(float y, bool* hit) const
{
    UPInt lo = 0, hi = Lines.GetSize();
    *hit = false;
    while (lo < hi) {
        UPInt mid = (lo + hi) / 2;
        const Line* l = Lines[mid];
        const float top = (float)l->GetOffsetY();
        // The hit range includes the leading. A line at top 100 with height 240 and leading 40
        // holds y from 100 up to 380.
        if (y >= top && y < top + l->GetHeight() + l->GetLeading()) {
            *hit = true;
            return mid;
        }
        if (top < y)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

SPInt GMvTextLineBuffer::GetLineAtYOffset(float y) const
{
    bool hit;
    const UPInt i = SearchLineAtYOffset(y, &hit);
    // -1 when y falls in no line.
    return hit ? (SPInt)i : -1;
}

UPInt GMvTextLineBuffer::FindLineAtYOffset(float y) const
{
    bool hit;
    const UPInt i = SearchLineAtYOffset(y, &hit);
    // Clamps to the last line. An empty buffer answers 0, which then names no line.
    return std::min(i, Lines.GetSize() ? Lines.GetSize() - 1 : 0);
}

void GMvTextLineBuffer::Scale(float factor)
{
    // In float, as the sizes were always scaled; an infinite factor saturates.
    const auto scaled = [factor](float v) { return GSaturate<SInt32>(v * factor); };
    for (Line* l : Lines) {
        // Header metrics and offsets are scaled, then each glyph's advance and font size.
        // SetFontSize decides again whether the new size is fractional.
        l->SetLeading(scaled(l->GetLeading()));
        l->SetWidth(scaled(l->GetWidth()));
        l->SetHeight(scaled(l->GetHeight()));
        l->SetBaseline(scaled(l->GetBaseline()));
        l->SetOffsetX(scaled(l->GetOffsetX()));
        l->SetOffsetY(scaled(l->GetOffsetY()));
        GlyphEntry* g = l->GetGlyphs();
        for (unsigned i = 0, n = l->GetGlyphCount(); i < n; ++i) {
            // The advance saturates twice: to SInt32 here, then to ±65535 in SetAdvance.
            g[i].SetAdvance((float)scaled(g[i].GetAdvance()));
            g[i].SetFontSize(g[i].GetFontSize() * factor);
        }
    }
    InvalidateCacheFlag();
}

float GMvTextLineBuffer::GetYScale(const GMatrix2D& m)
{
    // u is the matrix's first column and v its second. The result is the part of v perpendicular
    // to u, |det| / |u|. A uniform scale of 2 gives 4 / 2 = 2, and the shear u=(1,0), v=(1,1)
    // gives 1.
    float ux = m.M[0][0], uy = m.M[1][0];
    float vx = m.M[0][1], vy = m.M[1][1];
    float ulen = std::sqrt(ux * ux + uy * uy);
    if (ulen == 0)
        return std::sqrt(vx * vx + vy * vy);
    return std::fabs(ux * vy - uy * vx) / ulen;
}
