// GMvTextDocView: lays the styled text of a text field out into lines of
// glyphs (GMvTextLineBuffer): fonts through the font manager, glyph
// measures, word wrapping (with a host's translator taking part through the
// listener), alignment, auto-size and auto-fit, and a valid scroll
// position. Formatting is lazy: edits and option changes set dirty bits, and
// the next query or display runs Format, which lays out again only the
// paragraphs whose lines are out of date.
//
// Layout always ends and keeps every character: each line takes at least
// one character however narrow the field or large the glyph. A resize
// that keeps the height leaves bottom or centred text where its vertical
// alignment put it, without laying it out again.
#pragma once

#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Kernel/GRect.h"
#include "Gmv/Text/GMvStyledText.h"
#include "Gmv/Text/GMvTextFilter.h"
#include "Gmv/Text/GMvTextImageDesc.h"
#include "Gmv/Text/GMvTextHighlighter.h"
#include "Gmv/Text/GMvTextLineBuffer.h"

#include <memory>

class GMvFontManager;
class GMvLog;
class GMvTextDocView;
class GMvDrawingContext;
struct GMvTextDisplayEnv;

// The part of the editor kit the layout asks about.
class GMvTextEditorKitBase : public GRefCountBase<GMvTextEditorKitBase>
{
public:
    virtual bool IsReadOnly() const = 0;
    // The view's text was replaced (mask 0x100) or edited.
    virtual void OnDocumentChanged(UInt32 mask) { (void)mask; }
    // The view is going away.
    virtual void DetachView() {}
    // The composition shown inside the text: its position and characters
    // (length 0: none shown).
    virtual UPInt GetCompositionPos() const { return 0; }
    virtual UPInt GetCompositionLength() const { return 0; }
    virtual const wchar16* GetCompositionText() const { return nullptr; }
    virtual GMvTextFormat* GetCompositionFormat() const { return nullptr; }
};

// A run of text positions.
struct GMvTextRange
{
    UPInt Start = 0;
    UPInt Length = 0;
    UPInt End() const { return Start + Length; }
};

// What the layout offers a listener that breaks lines itself (the host's
// translator). Positions and widths are twips from the line's first glyph
// that stands for a character.
struct GMvTextWrapQuery
{
    const wchar16* Text = nullptr;   // the paragraph from its first character, 0-terminated
    UPInt TextLength = 0;            // its characters, its end character included, not the closing 0
    const float* CharX = nullptr;    // left edge of each character on the line, and the right edge of the last
    UPInt LineStart = 0;             // index in Text of the line's first character
    UPInt CharCount = 0;             // characters laid on the line so far
    float AvailableWidth = 0;        // the text rectangle's width less the bullet
    float LineWidth = 0;             // left edge of the last glyph laid
    float BreakWidth = 0;            // left edge of the glyph before the default break
    float DashWidth = 0;             // "-" of the line's font in font units (1024 per em)
    UPInt BreakPos = 0;              // in: the default break; out: the chosen one
    bool AddDash = false;            // out: end the line with a "-"
};

class GMvTextDocView : public GRefCountBase<GMvTextDocView>
{
public:
    enum OptionBits : UByte
    {
        Option_AutoWidth = 0x01,
        Option_AutoHeight = 0x02,
        Option_Multiline = 0x04,
        Option_WordWrap = 0x08,
        Option_Password = 0x10,
        Option_UseDeviceFont = 0x20,
        Option_AdvancedAA = 0x40,
        Option_FitToPixels = 0x80,
    };
    enum DirtyBits : UByte
    {
        Dirty_ReformatChanged = 0x01,
        Dirty_ReformatAll = 0x02,
        Dirty_FontScaled = 0x04,
        Dirty_MissingLogged = 0x10,
    };
    enum AutoSizeAlign { AutoSize_Left = 0, AutoSize_Right = 1, AutoSize_Center = 2 };
    enum VAlign { VAlign_None = 0, VAlign_Top = 1, VAlign_Bottom = 2, VAlign_Center = 3 };
    enum AutoFit { AutoFit_None = 0, AutoFit_Shrink = 1, AutoFit_Fit = 2 };
    enum : SInt32 { TextRectInset = 40 };  // twips between the view rectangle and the text

    // The owner's side (the text field): word wrapping, scroll and view
    // notifications, and its name for log messages.
    class DocumentListener
    {
    public:
        enum MaskBits { Wants_WordWrapping = 0x1, Wants_MaxScroll = 0x4, Wants_ViewChanged = 0x8 };
        virtual ~DocumentListener() {}
        virtual bool OnTranslatorWordWrapping(GMvTextDocView*, GMvTextWrapQuery*) { return false; }
        virtual void OnHScroll(GMvTextDocView*, UInt32 offset) {}
        virtual void OnVScroll(GMvTextDocView*, UInt32 firstLine) {}
        virtual void OnMaxScrollChanged(GMvTextDocView*) {}
        virtual void OnViewChanged(GMvTextDocView*) {}
        virtual GString GetFieldName() const { return GString(); }
        // The key code the editor acts on (a host may remap keys).
        virtual unsigned FilterKeyCode(unsigned keyCode) { return keyCode; }
        // The editor changed the text.
        virtual void OnEditorChanged(GMvTextDocView*) {}
        // The characters typing, pasting or composing may bring in (restrict):
        // removes the refused ones from text[0, length) and answers the new length.
        virtual UPInt FilterInput(wchar16* text, UPInt length) { (void)text; return length; }
        UInt32 HandlerMask = Wants_MaxScroll | Wants_ViewChanged;
    };

    // The styled text of the view; its edits mark the view for layout.
    class DocumentText : public GMvStyledText
    {
    public:
        DocumentText(GMvTextDocView* view, GMvTextAllocator* allocator) : GMvStyledText(allocator), pView(view) {}
        void OnInsertingText(UPInt, UPInt, const char*) override { pView->OnDocumentChanged(2); }
        void OnInsertingString(UPInt, UPInt, const wchar16*) override { pView->OnDocumentChanged(2); }
        void OnRemovingText(UPInt, UPInt) override { pView->OnDocumentChanged(2); }
        void OnInsertingStyled(UPInt, UPInt, const GMvStyledText*) override { pView->OnDocumentChanged(2); }
        void OnRemovingParagraph(GMvTextParagraph* p) override { pView->OnDocumentParagraphRemoving(p); }

    private:
        GMvTextDocView* pView;
    };

    GMvTextDocView(GMvTextAllocator* allocator, GMvFontManager* fontManager, GMvLog* log);
    ~GMvTextDocView() override;

    // ---- the document
    DocumentText* GetDocument() { return pDocument; }
    const DocumentText* GetDocument() const { return pDocument; }
    void SetText(const char* utf8, SPInt length = -1);
    void SetText(const wchar16* text, SPInt length = -1);
    void SetHtml(const char* utf8, SPInt length, bool condenseWhite = false,
                 GMvTextHTMLImageTagInfoArray* images = nullptr, const GMvTextStyleManager* styles = nullptr);
    void SetHtml(const wchar16* text, SPInt length, bool condenseWhite = false,
                 GMvTextHTMLImageTagInfoArray* images = nullptr, const GMvTextStyleManager* styles = nullptr);
    void AppendText(const char* utf8, SPInt length = -1);
    void AppendHtml(const char* utf8, SPInt length = -1, bool condenseWhite = false);
    void GetText(GString* out) const { pDocument->GetText(out); }
    void GetHtml(GString* out) const { pDocument->GetHtml(out); }
    void SetTextFormat(const GMvTextFormat& format, UPInt start = 0, SPInt end = -1);
    void SetParagraphFormat(const GMvTextParagraphFormat& format, UPInt start = 0, SPInt end = -1);
    void SetDefaultTextFormat(const GMvTextFormat& format) { pDocument->SetDefaultTextFormat(format); }
    void SetDefaultParagraphFormat(const GMvTextParagraphFormat& format) { pDocument->SetDefaultParagraphFormat(format); }

    void OnDocumentChanged(UInt32 mask);
    void OnDocumentParagraphRemoving(GMvTextParagraph* paragraph);

    // ---- options
    void SetAutoWidth(bool on) { SetOption(Option_AutoWidth, on); }
    void SetAutoHeight(bool on) { SetOption(Option_AutoHeight, on); }
    void SetWordWrap(bool on = true) { SetOption(Option_WordWrap, on); }
    void ClearWordWrap() { SetOption(Option_WordWrap, false); }
    void SetMultiline(bool on) { SetOption(Option_Multiline, on); }
    void SetPassword(bool on) { SetOption(Option_Password, on); }
    void SetUseDeviceFont(bool on) { SetOption(Option_UseDeviceFont, on); }
    bool IsWordWrap() const { return (Options & Option_WordWrap) != 0; }
    bool IsMultiline() const { return (Options & Option_Multiline) != 0; }
    bool IsPassword() const { return (Options & Option_Password) != 0; }
    bool IsAutoWidth() const { return (Options & Option_AutoWidth) != 0; }
    bool IsAutoHeight() const { return (Options & Option_AutoHeight) != 0; }
    UByte GetOptions() const { return Options; }
    void SetOptions(UByte options) { if (options != Options) { Options = options; DirtyFlags |= Dirty_ReformatAll; } }
    void SetAutoSizeAlign(AutoSizeAlign a) { AlignFlags = (UByte)((AlignFlags & ~0x03) | a); DirtyFlags |= Dirty_ReformatAll; }
    void SetVAlign(VAlign a) { AlignFlags = (UByte)((AlignFlags & ~0x0C) | (a << 2)); DirtyFlags |= Dirty_ReformatAll; }
    void SetAutoFit(AutoFit a) { AlignFlags = (UByte)((AlignFlags & ~0x30) | (a << 4)); DirtyFlags |= Dirty_ReformatAll; }
    AutoSizeAlign GetAutoSizeAlign() const { return (AutoSizeAlign)(AlignFlags & 3); }
    VAlign GetVAlign() const { return (VAlign)((AlignFlags >> 2) & 3); }
    AutoFit GetAutoFit() const { return (AutoFit)((AlignFlags >> 4) & 3); }
    void SetFontScaleFactor(float f);
    float GetFontScaleFactor() const { return FontScaleFactor / 20.0f; }
    // The most characters editing may leave in the text; 0: no limit.
    void SetMaxLength(UPInt n) { MaxLength = n; }
    UPInt GetMaxLength() const { return MaxLength; }
    // Every paragraph is laid out again at the next Format (fonts changed).
    void InvalidateLayout() { DirtyFlags |= Dirty_ReformatAll; }
    void SetListener(DocumentListener* listener) { pListener = listener; }
    DocumentListener* GetListener() const { return pListener; }
    void SetEditorKit(GMvTextEditorKitBase* kit) { pEditorKit = kit; }
    GMvTextEditorKitBase* GetEditorKit() const { return pEditorKit; }
    bool HasEditableKit() const { return pEditorKit && !pEditorKit->IsReadOnly(); }
    GMvTextFilter& GetFilter() { return Filter; }
    GMvFontManager* GetFontManager() const { return pFontManager; }
    GMvLog* GetLog() const { return pLog; }

    // ---- geometry (twips)
    // mode 1: a change by the owner (may ask for a new layout); 0: by Format.
    void SetViewRect(const GRectF& rect, int mode = 1);
    const GRectF& GetViewRect() const { return ViewRect; }
    // The rectangle the lines are placed in (the view inset by 40 twips,
    // moved by vertical alignment).
    const GRectF& GetTextRect() const { return Lines.GetVisibleRect(); }
    UInt32 GetTextWidth() { FormatIfNeeded(); return TextWidth; }
    UInt32 GetTextHeight() { FormatIfNeeded(); return TextHeight; }
    UPInt GetLinesCount() { FormatIfNeeded(); return Lines.GetLineCount(); }
    UInt16 GetFormatCounter() const { return FormatCounter; }

    // ---- scrolling (the maxima and the setters lay the text out first when it is due)
    UInt32 GetMaxHScroll() { FormatIfNeeded(); return LaidOutMaxHScroll(); }
    UInt32 GetMaxVScroll() { FormatIfNeeded(); return LaidOutMaxVScroll(); }
    UInt32 GetHScrollOffset() const { return Lines.GetHScrollOffset(); }
    UInt32 GetVScrollOffset() const { return (UInt32)Lines.GetFirstVisibleLine(); }
    bool SetHScrollOffset(UInt32 offset);
    bool SetVScrollOffset(UInt32 line);

    // ---- layout
    bool IsFormatPending() const { return (DirtyFlags & (Dirty_ReformatChanged | Dirty_ReformatAll)) != 0; }
    void Format();
    void FormatIfNeeded() { if (IsFormatPending()) Format(); }
    GMvTextLineBuffer& GetLineBuffer() { return Lines; }
    UByte GetDirtyFlags() const { return DirtyFlags; }

    // ---- queries (GMvTextDocViewQueries.cpp). Points are twips from the view
    // rectangle's top-left corner; an index or position out of range gives -1
    // or false.
    SPInt GetCharIndexAtPoint(float x, float y);
    // The caret position nearest to x (twips from the text rectangle's left) in a line.
    SPInt GetCursorPosInLine(UPInt line, float x);
    SPInt GetCursorPosAtPoint(float x, float y);
    bool IsUrlAtPoint(float x, float y, GMvTextRange* range = nullptr);
    SPInt GetLineIndexAtPoint(float x, float y);
    SPInt GetLineIndexOfChar(UPInt pos);
    SPInt GetLineOffset(UPInt line);
    SPInt GetLineLength(UPInt line, bool* endsWithEndChar = nullptr);
    // Points into the paragraph's text at the line's first character.
    const wchar16* GetLineText(UPInt line, UPInt* length);
    struct LineMetrics
    {
        SInt32 Width = 0, Height = 0, Ascent = 0, Descent = 0, X = 0, Leading = 0;
    };
    bool GetLineMetrics(UPInt line, LineMetrics* out);
    bool GetCharBoundaries(GRectF* out, UPInt pos);
    // The document positions that the glyph standing for pos stands for:
    // its first one and how many (an image substitution may take several);
    // false when no line's glyph stands for pos.
    bool GetGlyphCharRange(UPInt pos, UPInt* first, UPInt* count);
    bool GetExactCharBoundaries(GRectF* out, UPInt pos);
    // Makes line n the last visible one.
    void ScrollToLine(UPInt n);
    UPInt GetBottomVScroll();

    // ---- selection and editing (GMvTextDocViewEditing.cpp)
    enum : SInt32 { SelectionHighlightId = GMvTextHighlightRecord::SelectionId };
    void SetSelection(UPInt start, UPInt end);
    UPInt GetBeginSelection() const { return BeginSelection; }
    UPInt GetEndSelection() const { return EndSelection; }
    UPInt GetSelectionMin() const { return BeginSelection < EndSelection ? BeginSelection : EndSelection; }
    UPInt GetSelectionMax() const { return BeginSelection < EndSelection ? EndSelection : BeginSelection; }
    void SetSelectionBackgroundColor(UInt32 color);
    void SetSelectionTextColor(UInt32 color);
    // The highlighter, made on first use with its selection record.
    GMvTextHighlighter* GetHighlighter();
    bool HasHighlighter() const { return pHighlighter != nullptr; }
    // A record changed in place: backgrounds and adjusted ranges are built again.
    void OnHighlightChanged() { if (pHighlighter) pHighlighter->Invalidate(); }
    // New text takes the formats of the character before pos (or at pos at
    // the start of a paragraph).
    void SetDefaultFormatsFromPos(UPInt pos);

    enum EditKind
    {
        Edit_InsertChar = 0,
        Edit_InsertText = 1,
        Edit_InsertStyled = 2,
        Edit_Delete = 3,
        Edit_Remove = 4,
        Edit_ReplaceWithChar = 5,
        Edit_ReplaceWithText = 6,
        Edit_ReplaceWithStyled = 7,
        Edit_Backspace = 8,
    };
    struct EditParams
    {
        UPInt Pos = 0;       // the position, or the start of a range
        UPInt End = 0;       // the other end of a range (either order)
        wchar16 Char = 0;
        const wchar16* Text = nullptr;
        SPInt Length = -1;   // -1: to the terminating 0
        const GMvStyledText* Styled = nullptr;
    };
    // Carries out one editing command within MaxLength; answers the number
    // of characters inserted or removed.
    UPInt EditCommand(EditKind kind, const EditParams& params);

    // ---- image substitutions: text that an image stands for (at most 15
    // characters), kept sorted by text.
    struct ImageSubstitution
    {
        enum { MaxLength = 15 };
        wchar16 Text[MaxLength + 1] = {};
        UByte Length = 0;
        GPtr<GMvTextImageDesc> pImage;
    };
    // Nothing when the text is empty, too long or already substituted.
    void AddImageSubstitution(const wchar16* text, UPInt length, GMvTextImageDesc* image);
    // The substitution whose text starts the given text, with its length.
    GMvTextImageDesc* FindImageSubstitution(const wchar16* text, UPInt length, UPInt* matched) const;
    void RemoveImageSubstitution(const GMvTextImageDesc* image);
    void ClearImageSubstitutions() { ImageSubstitutions.clear(); }
    UPInt GetImageSubstitutionCount() const { return ImageSubstitutions.size(); }

    // Draws the highlight backgrounds under the lines (before they are drawn).
    void DrawHighlightBackground(const GMvTextDisplayEnv& env, const GMatrix2D& matrix, const GCxform& cxform);
    // The composition shown by the editor kit (position, length), for the highlighter.
    void UpdateHighlightsForComposition();

private:
    UPInt RoomLeft(UPInt lengthAfterRemoval) const;
    UPInt InsertPlain(UPInt pos, const wchar16* text, UPInt length, bool separateCRLF);
    UPInt Backspace(UPInt pos);
    // Text-rectangle coordinates of a point given from the view's corner.
    GPointF ToTextRect(float x, float y) const;
    SPInt LineAtTextY(float y);
    // Text position of a line's glyph (the characters of the glyphs before it).
    static UPInt GlyphTextPos(const GMvTextLineBuffer::Line* line, unsigned glyph);
    // Index of the glyph that stands for text position pos in a line, or -1.
    static SPInt GlyphAtTextPos(const GMvTextLineBuffer::Line* line, UPInt pos, SInt64* advanceBefore);

private:
    friend class GMvTextParagraphLayout;

    void SetOption(UByte bit, bool on);
    bool AnyParagraphAligned() const;
    // The scroll maxima of the lines as they stand (no layout first).
    UInt32 LaidOutMaxHScroll();
    UInt32 LaidOutMaxVScroll();
    void LayoutParagraph(GMvTextParagraph* paragraph, UPInt lineIndex, SInt32* y, UInt32* maxWidth, bool* realigned);
    void PlaceLineX(GMvTextLineBuffer::Line* line, SInt32 areaWidth) const;
    void LayoutParagraphWithComposition(GMvTextParagraph* p, UPInt* lineIndex, SInt32* y, UInt32* maxWidth,
                                        bool* aligned);

    GPtr<DocumentText> pDocument;
    GPtr<GMvFontManager> pFontManager;
    DocumentListener* pListener = nullptr;  // the owner
    GPtr<GMvTextEditorKitBase> pEditorKit;
    GMvTextLineBuffer Lines;
    GRectF ViewRect;
    UInt32 TextWidth = 0;
    UInt32 TextHeight = 0;
    UInt32 MaxVScrollValue = 0;
    UPInt MaxLength = 0;
    UInt16 MaxVScrollCounter = 0;
    bool MaxVScrollValid = false;
    GMvTextFilter Filter;
    GPtr<GMvLog> pLog;
    UInt16 FormatCounter = 1;
    UInt16 FontScaleFactor = 20;
    UByte AlignFlags = 0;
    UByte Options = Option_FitToPixels;
    UByte DirtyFlags = 0;

    std::unique_ptr<GMvTextHighlighter> pHighlighter;
    std::vector<ImageSubstitution> ImageSubstitutions;
    UPInt BeginSelection = 0, EndSelection = 0;
    // The highlight backgrounds and what they were built for.
    struct HighlightRect
    {
        GRectF Rect;
        UInt32 Color;
    };
    std::vector<HighlightRect> HighlightRects;
    float HighlightHScroll = -1.0f, HighlightVScroll = -1.0f;
    UInt16 HighlightFormatStamp = 0;
};
