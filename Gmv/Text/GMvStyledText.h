// GMvStyledText: the text of a text field as a list of paragraphs, each
// with its characters, paragraph format and format runs (GMvTextParagraph).
//
// Invariants: every paragraph but the last ends with the end character (CR
// when CREndChar is set, else LF) and holds no other; the last paragraph
// ends with a NUL that is not part of the text; StartPos of a paragraph is
// the sum of the lengths before it; a written text has a paragraph.
//
// Nothing here fails loudly: positions past the end are clamped or change
// nothing; a length of -1 means "to the end" (for input text, to its 0).
#pragma once

#include "Gmv/Kernel/GArray.h"
#include "Gmv/Text/GMvTextHtml.h"
#include "Gmv/Text/GMvTextParagraph.h"

class GMvStyledText : public GRefCountBase<GMvStyledText>
{
public:
    enum TextFlagBits : UByte { Flag_UrlSeen = 0x1, Flag_CREndChar = 0x2 };

    explicit GMvStyledText(GMvTextAllocator* allocator = nullptr);
    ~GMvStyledText() override;
    GMvStyledText(const GMvStyledText&) = delete;
    GMvStyledText& operator=(const GMvStyledText&) = delete;

    GMvTextAllocator* GetAllocator();

    // ---- notifications (overridden by the document view)
    virtual void OnInsertingText(UPInt pos, UPInt length, const char* text) {}
    virtual void OnInsertingString(UPInt pos, UPInt length, const wchar16* text) {}
    virtual void OnRemovingText(UPInt pos, UPInt length) {}
    virtual void OnInsertingStyled(UPInt pos, UPInt length, const GMvStyledText* text) {}
    virtual void OnRemovingParagraph(GMvTextParagraph* paragraph) {}
    virtual void OnTextChanged() {}

    // ---- content
    UPInt GetLength() const;
    UPInt GetParagraphCount() const { return Paragraphs.GetSize(); }
    GMvTextParagraph* GetParagraph(UPInt i) const { return i < Paragraphs.GetSize() ? Paragraphs[i] : nullptr; }
    void GetText(GString* out) const;
    // The characters [start, end) (end -1: to the end) and a closing 0.
    void GetText(garray<wchar16>* out, UPInt start = 0, SPInt end = -1) const;
    void SetText(const char* utf8, SPInt byteLength = -1);
    void SetText(const wchar16* text, SPInt length = -1);
    // Return the number of characters added.
    UPInt AppendText(const char* utf8, SPInt byteLength, bool separateCRLF, const GMvTextFormat* format = nullptr,
                     const GMvTextParagraphFormat* paraFormat = nullptr);
    UPInt AppendText(const wchar16* text, SPInt length, bool separateCRLF, const GMvTextFormat* format = nullptr,
                     const GMvTextParagraphFormat* paraFormat = nullptr);
    // format is stored as given (callers pass an interned one, normally the default).
    UPInt InsertText(const wchar16* text, UPInt pos, SPInt length, bool separateCRLF, GMvTextFormat* format = nullptr,
                     GMvTextParagraphFormat* paraFormat = nullptr);
    UPInt InsertStyled(const GMvStyledText& source, UPInt pos, SPInt length = -1);
    void Remove(UPInt pos, SPInt length);
    // Replaces dest's content with [start, end), formats kept.
    void CopyRangeTo(GMvStyledText* dest, UPInt start = 0, SPInt end = -1) const;
    GPtr<GMvStyledText> CopyRange(UPInt start = 0, SPInt end = -1) const;
    void Clear();

    // ---- formats
    void SetTextFormat(const GMvTextFormat& format, UPInt start = 0, SPInt end = -1);
    void SetParagraphFormat(const GMvTextParagraphFormat& format, UPInt start = 0, SPInt end = -1);
    // The format shared by the range; false for either when nothing contributes.
    void GetFormats(GMvTextFormat* format, GMvTextParagraphFormat* paraFormat, UPInt start, SPInt end) const;
    // The interned formats at pos (the defaults when none); true when pos lies in a paragraph.
    bool GetFormatPtrs(GMvTextFormat** format, GMvTextParagraphFormat** paraFormat, UPInt pos) const;
    void SetDefaultTextFormat(const GMvTextFormat& format);
    void SetDefaultTextFormatPtr(GMvTextFormat* interned);
    void SetDefaultParagraphFormat(const GMvTextParagraphFormat& format);
    void SetDefaultParagraphFormatPtr(GMvTextParagraphFormat* interned);
    GMvTextFormat* GetDefaultTextFormat() const { return pDefaultTextFormat; }
    GMvTextParagraphFormat* GetDefaultParagraphFormat() const { return pDefaultParagraphFormat; }

    // ---- flags
    bool IsUrlSeen() const { return (TextFlags & Flag_UrlSeen) != 0; }
    void SetUrlSeen() { TextFlags |= Flag_UrlSeen; }
    bool IsCREndChar() const { return (TextFlags & Flag_CREndChar) != 0; }
    void SetCREndChar(bool on) { TextFlags = on ? (TextFlags | Flag_CREndChar) : (TextFlags & ~Flag_CREndChar); }
    wchar16 GetEndChar() const { return IsCREndChar() ? 13 : 10; }
    const char* GetEndCharText() const { return IsCREndChar() ? "\r" : "\n"; }

    // ---- HTML (GMvTextHtmlReader.cpp, GMvTextHtmlWriter.cpp)
    // Appends the parsed HTML; always true. Input errors end the reading
    // early and keep what was read.
    bool ParseHtml(const wchar16* html, UPInt length, GMvTextHTMLImageTagInfoArray* images, bool multiline,
                   bool condenseWhite, const GMvTextStyleManager* styles = nullptr);
    bool ParseHtml(const char* utf8, UPInt byteLength, GMvTextHTMLImageTagInfoArray* images, bool multiline,
                   bool condenseWhite, const GMvTextStyleManager* styles = nullptr);
    void GetHtml(GString* out) const;

    // ---- paragraph lookup
    // The paragraph holding pos (a paragraph starting at pos matches even
    // when empty) and the offset in it; -1 when none.
    SPInt FindParagraph(UPInt pos, UPInt* offset = nullptr) const;
    // As FindParagraph, but a position at or past the end gives the last paragraph.
    SPInt FindParagraphForInsert(UPInt pos, UPInt* offset = nullptr) const;
    GMvTextParagraph* AppendNewParagraph(const GMvTextParagraphFormat* format);
    GMvTextParagraph* GetLastParagraph() const { return Paragraphs.IsEmpty() ? nullptr : Paragraphs.Back(); }
    // Ensures the last paragraph ends with a NUL covered by format when it has no runs.
    void EnsureTerminator(const GMvTextFormat* format);

private:
    UPInt AppendWide(const wchar16* text, UPInt length, bool separateCRLF, const GMvTextFormat* format,
                     const GMvTextParagraphFormat* paraFormat);
    GMvTextParagraph* InsertNewParagraph(UPInt index, GMvTextParagraphFormat* interned);
    void DeleteParagraph(UPInt index);
    void RenumberFrom(UPInt index);
    GMvTextParagraphFormat* InternParagraphFormat(const GMvTextParagraphFormat* format);

    GPtr<GMvTextAllocator> pAllocator;
    garray<GMvTextParagraph*> Paragraphs;  // owned
    GPtr<GMvTextParagraphFormat> pDefaultParagraphFormat;
    GPtr<GMvTextFormat> pDefaultTextFormat;
    UByte TextFlags = 0;
};
