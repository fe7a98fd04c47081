// GMvTextParagraphLayout: lays one paragraph of a document view out into
// lines: fonts and glyphs per character, kerning, letter spacing, tabs,
// images, bullets, word wrapping (with the listener's break when it wants
// one), alignment, justification and line metrics.
#pragma once

#include "Gmv/Kernel/GArray.h"
#include "Gmv/Text/GMvTextDocView.h"

class GMvFontHandle;

class GMvTextParagraphLayout
{
public:
    GMvTextParagraphLayout(GMvTextDocView* view, GMvTextParagraph* paragraph);
    ~GMvTextParagraphLayout();
    GMvTextParagraphLayout(const GMvTextParagraphLayout&) = delete;
    GMvTextParagraphLayout& operator=(const GMvTextParagraphLayout&) = delete;

    // Inserts the paragraph's lines at lineIndex (advancing it), placed from
    // y (advanced past them). maxWidth grows to the widest line; aligned is
    // set when a right or centre line was placed.
    void Run(UPInt* lineIndex, SInt32* y, UInt32* maxWidth, bool* aligned);
    // Characters [start, start + length) of the paragraph are shown without
    // being part of the document (an input method's composition): their
    // glyphs take part in highlighting only, and line positions skip them.
    void SetShownInsertion(UInt32 start, UInt32 length) { InsStart = start; InsLength = length; }

private:
    typedef GMvTextLineBuffer::GlyphEntry Glyph;

    // Everything a line has reached at one character: the rollback point of
    // word wrapping.
    struct LineState
    {
        UInt32 CharIndex = 0;          // next character of the paragraph
        GMvTextLineBuffer::GlyphInserter Inserter;
        SInt32 PenX = 0;
        float Ascent = 0, Descent = 0, Leading = 0;
        bool HasFont = false;
        GMvFontHandle* LineFont = nullptr;  // the font the line's glyphs use now (not counted)
        UInt32 LineColor = 0;
        bool ColorSet = false;
        UInt32 CharCount = 0;          // characters laid on the line
        int PrevCode = -1;             // kerning
        float PrevScale = 0;
        GMvFontHandle* PrevFont = nullptr;
        bool PrevKerning = false;
        SInt32 PrevAdvance = 0;        // the last glyph's advance before kerning touched it
        float PrevAdvanceExact = 0;    // the same before truncation: kerning adds to it
        bool PrevWasSpaceOrDash = false;
        bool PrevWasImage = false;
        UInt32 TabIndex = 0;
    };

    struct FontChoice
    {
        const GMvTextFormat* Format;
        GMvFontHandle* Handle;  // counted
    };

    void BeginLine(bool firstLine);
    // Lays character i; false when it ends the line (the break is done).
    bool LayChar(UInt32 i);
    GMvFontHandle* FontFor(const GMvTextFormat* format);
    const GMvTextFormat* FormatAt(UInt32 i);
    void AddMetrics(GMvFontHandle* font, float scale);
    void AddFormatData(Glyph* g, GMvFontHandle* font, UInt32 color, GMvTextImageDesc* image, bool newImage);
    // Ends the line at the current state (wrapped: it ended by wrapping).
    void EndLine(bool endsParagraph, bool wrapped);
    bool OfferBreakToListener(UInt32 i, UInt32* forcedCount, bool* addDash);
    // The image substitution that starts at character i, with the number of
    // characters it stands for; null when none does.
    GMvTextImageDesc* SubstitutionAt(UInt32 i, UInt32* covered) const;
    // The paragraph's text as the listener sees it, made once.
    void MakeQueryText();
    // Characters that share a glyph with the one before show as U+00A0.
    void MarkSharedChars(UInt32 from, UInt32 count);
    void AddDashGlyph();
    void LogMissingGlyph(GMvFontHandle* font, wchar16 c);
    // The document index of a paragraph index (the shown insertion left out).
    UInt32 DocIndex(UInt32 i) const
    {
        return i <= InsStart ? i : (i >= InsStart + InsLength ? i - InsLength : InsStart);
    }
    bool IsShownInsertion(UInt32 i) const { return i >= InsStart && i - InsStart < InsLength; }

    GMvTextDocView* pView;
    GMvTextParagraph* pPara;
    const GMvTextParagraphFormat* pFormat;
    GMvTextParagraphFormat EmptyFormat;
    const wchar16* pText;
    UInt32 Size;
    wchar16 EndChar;

    // Scratch of the line being built, sized for the worst case (the whole
    // paragraph on one line) and left uninitialised: a line writes only its
    // own entries, so the pages a long paragraph's lines never reach are
    // never touched (zeroing them cost most of a key typed into it).
    template <class T>
    class LineScratch
    {
    public:
        explicit LineScratch(UPInt n)
            : pData(n <= MaxEntries ? static_cast<T*>(GMemory::Alloc(n * sizeof(T))) : nullptr), Size(pData ? n : 0)
        {
        }
        ~LineScratch() { GMemory::Free(pData); }
        LineScratch(const LineScratch&) = delete;
        LineScratch& operator=(const LineScratch&) = delete;
        T* GetDataPtr() const { return pData; }
        UPInt GetSize() const { return Size; }

    private:
        enum : UPInt { MaxEntries = 0x3FFFFFFF };
        T* pData;
        UPInt Size;
    };
    LineScratch<Glyph> Glyphs;
    LineScratch<GMvTextLineBuffer::FormatSlot> Slots;
    garray<float> CharX;  // left edge of each character on the line (for the listener)
    LineState State;
    LineState BreakState;      // before the character after the last break opportunity
    bool HasBreak = false;
    LineState LineStartState;
    UInt32 ForcedCount = 0;    // the listener's break (0: none)
    bool ForcedDash = false;

    // Paragraph measures (twips).
    SInt32 AvailWidth = 0, LeftOffset = 0, RightMargin = 0, FirstIndent = 0, LineIndent = 0;
    bool Bullet = false;
    bool FirstLine = true;
    bool WordWrap = false, Password = false;
    bool ListenerWraps = false;
    float SizeFactor = 1.0f;   // FontScaleFactor / 20 when the view scales fonts

    GMvTextFormat* pDefaultFormat;
    garray<FontChoice> Fonts;
    const GMvTextFormat* pLastFormat = nullptr;
    GMvFontHandle* pLastFont = nullptr;

    // Output.
    UPInt* pLineIndex = nullptr;
    SInt32* pY = nullptr;
    UInt32* pMaxWidth = nullptr;
    bool* pAligned = nullptr;
    garray<wchar16> QueryText;  // the paragraph for the listener, made once
    UInt32 InsStart = 0, InsLength = 0;
};
