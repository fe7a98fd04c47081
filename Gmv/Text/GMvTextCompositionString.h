// GMvTextCompositionString: the text an input method is composing for a
// focused input field, shown inside the field at one document position
// without being part of the document, in the document's default text
// format, with up to ten clause highlights in five styles and a cursor of
// its own. The editor kit owns it (GMvTextEditorKit::CreateCompositionString).
#pragma once

#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Text/GMvTextHighlighter.h"

#include <memory>

class GMvTextAllocator;
class GMvTextDocView;
class GMvTextEditorKit;
class GMvTextFormat;
class GMvTextParagraph;

// The five composition segment styles and which of them are set.
struct GMvTextCompositionStyles
{
    enum Segment
    {
        CompositionSegment = 0,
        ClauseSegment = 1,
        ConvertedSegment = 2,
        PhraseLengthAdj = 3,
        LowConfSegment = 4,
        SegmentCount = 5,
    };
    GMvTextHighlightStyle Styles[SegmentCount];
    UByte Mask = 0;

    static GMvTextCompositionStyles Defaults();
    // Copies every style set in the source and marks it set here.
    void Merge(const GMvTextCompositionStyles& source);
    void Set(unsigned index, const GMvTextHighlightStyle& style);
    static const char* SegmentName(unsigned index);
    // -1 for an unknown name.
    static int SegmentIndex(const char* name);
};

class GMvTextCompositionString : public GRefCountBase<GMvTextCompositionString>
{
public:
    enum { MaxClauses = 10 };

    GMvTextCompositionString(GMvTextEditorKit* kit, GMvTextDocView* view);
    ~GMvTextCompositionString() override;

    // Length -1: up to the terminating 0. Clears the clauses.
    void SetText(const wchar16* text, SPInt length = -1);
    void SetPosition(UPInt pos);
    void SetCursorPos(UPInt offset);
    // Ignored once ten clauses are in use or for a style index outside 0-4.
    void HighlightClause(UPInt offset, UPInt length, unsigned styleIndex);
    void ClearClauses();
    void SetStyles(const GMvTextCompositionStyles& styles) { Styles.Merge(styles); }
    const GMvTextCompositionStyles& GetStyles() const { return Styles; }

    UPInt GetPosition() const;
    UPInt GetLength() const;
    const wchar16* GetText() const;
    UPInt GetCursorPos() const { return CursorOffset; }
    GMvTextFormat* GetDefaultFormat() const { return pDefaultFormat; }
    unsigned GetClauseCount() const { return ClauseCount; }
    // The kit lets it go (or goes first): the clause records are freed and
    // the string is left unattached.
    void Detach();

private:
    void MarkDocumentParagraphChanged();

    GPtr<GMvTextFormat> pDefaultFormat;
    GMvTextEditorKit* pKit;   // the owner
    GMvTextDocView* pView;    // the kit's view
    GPtr<GMvTextAllocator> pAllocator;
    std::unique_ptr<GMvTextParagraph> pParagraph;
    UPInt CursorOffset = 0;
    GMvTextCompositionStyles Styles;
    SInt32 ClauseIds[MaxClauses] = {};
    UByte ClauseCount = 0;
};
