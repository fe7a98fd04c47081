// GMvTextLineBuffer: the result of text layout, lines of positioned glyphs
// with their fonts, colours, images and underline settings, ready to be
// drawn. Text layout and static text fill it; the editor and the queries
// read it; GMvTextLineBuffer::Display (GMvTextLineDisplay.cpp) draws it.
//
// A line is one allocation: a header, the 8-byte glyph entries and the
// format slots (font handle, colour or image of glyphs that carry format
// data, in glyph order). The short form keeps narrow header fields for the
// common line (fewer than 256 glyphs and characters, 16-bit sizes, a text
// position below 0xFFFFFF); the long form takes any values. Coordinates are twips in the text's space.
#pragma once

#include "Gmv/Text/GMvFontCacheManager.h"
#include "Gmv/Text/GMvGlyphParams.h"
#include "Gmv/Text/GMvTextDisplay.h"
#include "Gmv/Shapes/GMvDrawingContext.h"

#include "Gmv/Kernel/GArray.h"
#include "Gmv/Kernel/GMatrix2D.h"
#include "Gmv/Kernel/GRect.h"

class GMvFontHandle;
class GMvTextImageDesc;
class GMvFontCacheManager;
class GMvDisplayContext;
class GCxform;
class GMvTextHighlighter;

class GMvTextLineBuffer
{
public:
    // ---- one glyph
    struct GlyphEntry
    {
        enum Flags : UInt16
        {
            Flag_Highlightable = 0x0004,  // takes part in highlighting without standing for a character
            Flag_WordWrapEnd = 0x0008,    // last glyph of a line that ends by wrapping
            Flag_FractionalSize = 0x0010,
            Flag_NegativeAdvance = 0x0040,
            Flag_Url = 0x0080,
            Flag_NewLine = 0x0100,        // paragraph end character or closing NUL; not drawn
            Flag_Invisible = 0x0200,      // white space: nothing to draw
            Flag_Underline = 0x0400,
            Flag_Image = 0x0800,
            Flag_Color = 0x1000,
            Flag_Font = 0x2000,
            Flag_FormatData = 0x4000,
            Flag_Raster = 0x8000,         // drawn from the raster batch this display
        };
        enum : UInt16 { NoGlyph = 0xFFFF };

        UInt16 Index;
        UInt16 Advance;        // magnitude; Flag_NegativeAdvance makes it negative
        UInt16 SizeAndLength;  // bits 0-11 size (1/16 px with Flag_FractionalSize), 12-15 characters
        UInt16 Flags;

        void Clear() { Index = NoGlyph; Advance = 0; SizeAndLength = 0; Flags = 0; }
        int GetIndex() const { return Index == NoGlyph ? -1 : Index; }
        void SetIndex(int i) { Index = (i < 0 || i >= NoGlyph) ? (UInt16)NoGlyph : (UInt16)i; }
        SInt32 GetAdvance() const { return (Flags & Flag_NegativeAdvance) ? -(SInt32)Advance : (SInt32)Advance; }
        // Truncated to whole twips and limited to 16 bits of magnitude.
        void SetAdvance(float twips);
        float GetFontSize() const
        {
            UInt16 v = SizeAndLength & 0xFFF;
            return (Flags & Flag_FractionalSize) ? v / 16.0f : (float)v;
        }
        // Sizes below 256 pixels that are not whole keep sixteenths.
        void SetFontSize(float pixels);
        unsigned GetLength() const { return SizeAndLength >> 12; }
        void SetLength(unsigned n) { SizeAndLength = (UInt16)((SizeAndLength & 0xFFF) | ((n > 15 ? 15 : n) << 12)); }
        bool Has(UInt16 f) const { return (Flags & f) != 0; }
        void Set(UInt16 f) { Flags |= f; }
        void Clear(UInt16 f) { Flags &= ~f; }
    };

    // A format slot: a font handle (counted), a colour or an image (counted).
    union FormatSlot
    {
        GMvFontHandle* pFont;
        UInt32 Color;
        GMvTextImageDesc* pImage;
    };

    // ---- one line
    class Line
    {
    public:
        enum : UInt32 { SizeMask = 0x0FFFFFFF, InitializedFlag = 0x40000000, ShortFormFlag = 0x80000000 };

        static UPInt GetAllocSize(unsigned glyphs, unsigned slots, bool longForm);
        bool IsShortForm() const { return (Word(0) & ShortFormFlag) != 0; }
        UPInt GetAllocSize() const { return Word(0) & SizeMask; }

        unsigned GetGlyphCount() const;
        unsigned GetFormatSlotCount() const;
        GlyphEntry* GetGlyphs();
        const GlyphEntry* GetGlyphs() const { return const_cast<Line*>(this)->GetGlyphs(); }
        FormatSlot* GetFormatData();
        const FormatSlot* GetFormatData() const { return const_cast<Line*>(this)->GetFormatData(); }

        // Text position of the first character (-1: the line's paragraph went away).
        SInt32 GetTextPos() const;
        void SetTextPos(SInt32 pos);
        unsigned GetTextLength() const;
        void SetTextLength(unsigned n);
        SInt32 GetOffsetX() const { return (SInt32)Word(12); }
        void SetOffsetX(SInt32 x) { SetWord(12, (UInt32)x); }
        SInt32 GetOffsetY() const { return (SInt32)Word(16); }
        void SetOffsetY(SInt32 y) { SetWord(16, (UInt32)y); }
        SInt32 GetWidth() const;
        void SetWidth(SInt32 w);
        SInt32 GetHeight() const;
        void SetHeight(SInt32 h);
        SInt32 GetBaseline() const;
        void SetBaseline(SInt32 b);
        SInt32 GetLeading() const;
        void SetLeading(SInt32 l);
        UInt32 GetParagraphId() const;
        void SetParagraphId(UInt32 id);
        UInt16 GetParagraphModId() const;
        void SetParagraphModId(UInt16 m);
        SInt32 GetBottom() const { return GetOffsetY() + GetHeight(); }

        bool IsInitialized() const { return (Word(0) & InitializedFlag) != 0; }
        void SetInitialized() { SetWord(0, Word(0) | InitializedFlag); }
        // Releases the references of the format data and empties the line.
        void ReleaseGlyphs();
        // The last glyph is a new-line glyph standing for a character.
        bool EndsWithNewLine() const;

        // Limits of the short form; its text position has 24 bits, all ones
        // meaning none.
        static bool FitsShortForm(unsigned glyphs, SInt32 textPos, unsigned textLength, SInt32 leading, SInt32 height,
                                  SInt32 width);
        static bool FitsShortTextPos(SInt32 pos) { return pos >= -1 && pos < 0xFFFFFF; }
        // A line moved to another text position must be able to store it.
        bool CanHoldTextPos(SInt32 pos) const { return !IsShortForm() || FitsShortTextPos(pos); }

    private:
        friend class GMvTextLineBuffer;
        UInt32 Word(UPInt off) const;
        void SetWord(UPInt off, UInt32 v);
        UInt16 Half(UPInt off) const;
        void SetHalf(UPInt off, UInt16 v);
        UPInt GlyphsOffset() const { return IsShortForm() ? 30 : 42; }
        UPInt FormatOffset() const;
        UByte* Bytes() { return reinterpret_cast<UByte*>(this); }
        const UByte* Bytes() const { return reinterpret_cast<const UByte*>(this); }
    };

    // Fills the glyphs and format slots of a new line, keeping references
    // right; copies of it, taken between glyphs, are rollback points for
    // word wrapping.
    class GlyphInserter
    {
    public:
        GlyphInserter() = default;
        GlyphInserter(GlyphEntry* glyphs, unsigned glyphCapacity, FormatSlot* slots, unsigned slotCapacity)
            : pGlyphs(glyphs), pSlots(slots), GlyphCapacity(glyphCapacity), SlotCapacity(slotCapacity) {}

        // Rolls back to an earlier copy: references taken by glyphs added since are released.
        void ResetTo(const GlyphInserter& earlier);

        // A cleared glyph at the end, or null when the line is full.
        GlyphEntry* AddGlyph();
        // Format data of the last glyph: which of Flag_Font, Flag_Color and
        // Flag_Image; the font and image gain a reference. False when the
        // slots are used up or the glyph has its data already.
        bool AddFormatData(UInt16 which, GMvFontHandle* font, UInt32 color, GMvTextImageDesc* image);
        static unsigned CountSlots(UInt16 flags);
        unsigned GetGlyphCount() const { return GlyphCount; }
        unsigned GetSlotCount() const { return SlotIndex; }
        GlyphEntry* GetGlyph(unsigned i) { return pGlyphs + i; }
        GlyphEntry* GetLastGlyph() { return GlyphCount ? pGlyphs + GlyphCount - 1 : nullptr; }
        bool IsFull() const { return GlyphCount >= GlyphCapacity; }

    private:
        void ReleaseSlotsFrom(unsigned glyphFrom, unsigned slotFrom);
        GlyphEntry* pGlyphs = nullptr;
        FormatSlot* pSlots = nullptr;
        unsigned GlyphCapacity = 0;
        unsigned SlotCapacity = 0;
        unsigned GlyphCount = 0;
        unsigned SlotIndex = 0;
    };

    // Walks a line's glyphs with the font, colour and image in force, and
    // the underline of underlined glyphs.
    class GlyphIterator
    {
    public:
        // With a highlighter, the colour and underline of highlighted glyphs
        // are the highlight's (selection text, composition clauses).
        explicit GlyphIterator(const Line& line, const GMvTextHighlighter* highlighter = nullptr);
        ~GlyphIterator();
        GlyphIterator(const GlyphIterator&) = delete;
        GlyphIterator& operator=(const GlyphIterator&) = delete;

        bool IsFinished() const { return Index >= Count; }
        void operator++();
        const GlyphEntry& GetGlyph() const { return pGlyphs[Index]; }
        GlyphEntry& GetGlyphMutable() { return const_cast<GlyphEntry&>(pGlyphs[Index]); }
        unsigned GetIndex() const { return Index; }
        GMvFontHandle* GetFont() const { return pFont; }
        UInt32 GetColor() const { return Color; }
        UInt32 GetOriginalColor() const { return OriginalColor; }
        // The image the current glyph stands for; null for other glyphs.
        GMvTextImageDesc* GetImage() const
        {
            return Index < Count && pGlyphs[Index].Has(GlyphEntry::Flag_Image) ? pImage : nullptr;
        }
        unsigned GetUnderlineStyle() const { return UnderlineStyle; }
        UInt32 GetUnderlineColor() const { return UnderlineColor; }

    private:
        void Load();
        void ApplyHighlight();
        const GlyphEntry* pGlyphs;
        const FormatSlot* pSlots;
        unsigned Count;
        unsigned Index = 0;
        unsigned SlotIndex = 0;
        GMvFontHandle* pFont = nullptr;  // counted
        GMvTextImageDesc* pImage = nullptr;  // counted
        UInt32 Color = 0;
        UInt32 OriginalColor = 0;
        unsigned UnderlineStyle = 0;
        UInt32 UnderlineColor = 0;
        const GMvTextHighlighter* pHighlighter = nullptr;
        UInt32 DisplayPos = 0;  // of the current glyph, composition counted
    };

    enum Flags : UByte
    {
        Flag_CacheInvalid = 0x01,
        Flag_HasUnderline = 0x02,
        Flag_DrawAllLines = 0x04,   // static text: no visibility test, no horizontal culling
        Flag_StillMode = 0x08,
        Flag_HasVectorGlyphs = 0x10,
        Flag_NoClip = 0x20,
    };

    GMvTextLineBuffer();
    ~GMvTextLineBuffer();
    GMvTextLineBuffer(const GMvTextLineBuffer&) = delete;
    GMvTextLineBuffer& operator=(const GMvTextLineBuffer&) = delete;

    // ---- lines
    UPInt GetLineCount() const { return Lines.GetSize(); }
    // A zeroed line inserted at index, or null when memory ran out.
    Line* InsertNewLine(UPInt index, unsigned glyphCount, unsigned slotCount, bool longForm);
    void RemoveLines(UPInt index, UPInt count);
    void RemoveAllLines() { RemoveLines(0, Lines.GetSize()); }
    // For change: marks the cache invalid.
    Line* GetLine(UPInt index);
    const Line* GetLine(UPInt index) const { return index < Lines.GetSize() ? Lines[index] : nullptr; }

    // ---- scroll and view
    void SetFirstVisibleLine(UPInt index) { FirstVisibleLine = index; InvalidateCacheFlag(); }
    UPInt GetFirstVisibleLine() const { return FirstVisibleLine; }
    void SetHScrollOffset(UInt32 twips) { HScroll = twips; }
    UInt32 GetHScrollOffset() const { return HScroll; }
    void SetVisibleRect(const GRectF& r) { ViewRect = r; InvalidateCacheFlag(); }
    const GRectF& GetVisibleRect() const { return ViewRect; }
    float GetVScrollOffsetInTwips() const;
    bool IsLineVisible(UPInt index, float yOffset) const;
    bool IsLineVisible(UPInt index) const { return IsLineVisible(index, -GetVScrollOffsetInTwips()); }
    bool IsPartiallyVisible(float yOffset) const;
    SInt32 GetMinLineHeight() const;

    // ---- searches (an empty buffer answers 0; results are clamped to the last line)
    UPInt FindLineByTextPos(UPInt pos) const;
    UPInt FindLineAtYOffset(float y) const;
    // The line holding y within its top .. bottom + leading, or -1.
    SPInt GetLineAtYOffset(float y) const;

    // ---- metrics
    void Scale(float factor);
    static float GetYScale(const GMatrix2D& m);

    // The highlighted ranges the glyphs take their colours from (null: none).
    void SetHighlighter(const GMvTextHighlighter* h) { pHighlighter = h; }
    const GMvTextHighlighter* GetHighlighter() const { return pHighlighter; }

    // ---- flags
    UByte GetFlags() const { return BufferFlags; }
    void SetFlag(UByte f) { BufferFlags |= f; }
    void ClearFlag(UByte f) { BufferFlags &= ~f; }
    void InvalidateCacheFlag() { BufferFlags |= Flag_CacheInvalid; }
    bool IsCacheInvalid() const { return (BufferFlags & Flag_CacheInvalid) != 0; }

    // ---- display (GMvTextLineDisplay.cpp)
    // Draws the visible lines: raster glyphs from the font cache's batch,
    // the others as shapes, missing glyphs as boxes, underlines, and a
    // stencil clip to the view rectangle when the text overflows it.
    void Display(const GMvTextDisplayEnv& env, const GMatrix2D& matrix, const GCxform& cxform, bool nextFrame,
                 const GMvGlyphDisplayParams& params);
    // Gives the batch back to the font cache and forgets it.
    void InvalidateCache();
    // Moves the matrix origin to the rectangle's corner and scales down a
    // side above 32767, so that the rectangle fits 16-bit vertices.
    static void FitRectTo16Bit(GMatrix2D* matrix, const GRectF& rect, GRectF* out);
    // Two triangles over [left, right] x [top, bottom] in 16-bit vertices,
    // with the renderer's current matrix, colour transform and fill.
    static void FillQuad16(GRenderer* renderer, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom);
    // A solid rectangle of a colour (the matrix fitted to 16-bit vertices).
    static void FillRect(GRenderer* renderer, const GMatrix2D& matrix, const GRectF& rect, GColor color);
    // Draws the rectangle into the stencil (mask mode 0 first, 1 nested, 2 removes).
    static bool PushClipRect(const GMvTextDisplayEnv& env, const GMatrix2D& matrix, const GRectF& rect, int mode);
    // One underline of a style (1 single, 2 thick, 3 dotted, 4 dithered, 5
    // dithered thick) into the decorations.
    void DrawUnderline(float x, float y, float thickness, float width, const GRectF& clip, unsigned style,
                       UInt32 color, const GMatrix2D& toPixels, const GMatrix2D& fromPixels);

    // Decorations: underline rectangles in text coordinates, each a closed
    // path in a solid fill of its colour; null until an underline is drawn.
    GMvDrawingContext* GetDecorations() const { return pDecorations; }
    bool HasBatch() const { return pBatch != nullptr; }
    UInt32 GetStillFrames() const { return StillFrames; }

private:
    UPInt SearchLineAtYOffset(float y, bool* hit) const;
    void DrawDecorations(const GMvTextDisplayEnv& env, const GMatrix2D& matrix, const GCxform& cxform);
    // toPixels: text units to device pixels.
    void DrawUnderlines(const GMatrix2D& toPixels, float yOffset);

    garray<Line*> Lines;
    const GMvTextHighlighter* pHighlighter = nullptr;  // the document view's
    UPInt FirstVisibleLine = 0;
    GRectF ViewRect;
    UInt32 HScroll = 0;
    UByte BufferFlags = 0;

    // What the last display used, for the change detection; nothing
    // matches them before the first display, an identity matrix neither.
    GMatrix2D LastMatrix{0, 0, 0, 0, 0, 0};
    GMatrix2D LastViewportMatrix{0, 0, 0, 0, 0, 0};
    float LastTextScale = -1;
    GPointF LastTranslation;
    UInt32 StillFrames = 0;
    GMvGlyphDisplayParams LastParams;
    UInt32 LastHScroll = 0xFFFFFFFFu;
    GMvFontCacheManagerImpl::TextBatchNode* pBatch = nullptr;
    GPtr<GMvDrawingContext> pDecorations;
};
