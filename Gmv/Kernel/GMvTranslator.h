// GMvTranslator: the translator state (type 3). Hosts translate movie texts
// and may take part in line breaking. The default OnWordWrapping breaks
// ideographic (CJK) text between characters with Japanese-style prohibition
// rules and can hyphenate Latin text after a vowel, as its mode asks.
#pragma once

#include "Gmv/Kernel/GMvState.h"

class GMvWStringBuffer;

// A full line the text layout wants to break.
struct GMvLineFormatDesc
{
    const wchar16* pParaText;   // the paragraph
    UPInt ParaTextLen;          // its length in characters
    const float* pWidths;       // one width per character of the line (from the line start)
    UPInt LineStartPos;         // index of the line's first character in the paragraph
    UPInt NumCharsInLine;       // n
    float VisibleRectWidth;     // available width
    float CurrentLineWidth;     // not read by the default
    float LineWidthBeforeWordWrap; // not read by the default
    float DashSymbolWidth;      // width of the hyphen
    UPInt ProposedWordWrapPoint; // index within the line; set by the layout, replaced here
    bool UseHyphenation;        // set here
};

class GMvTranslator : public GMvState
{
public:
    enum WordWrappingType
    {
        WWT_Default = 0,
        WWT_Hyphenation = 0x1,
        WWT_Asian = 0x2,          // break between ideographs
        WWT_Prohibition = 0x4,    // ... and apply the prohibition table
        WWT_NoHangulWrap = 0x8    // ... and keep Korean together (break at spaces only)
    };
    enum TranslateCaps
    {
        Cap_ReceiveHtml = 0x1,
        Cap_ReturnHtml = 0x2,
        Cap_StripTrailingNewLines = 0x4,
        Cap_CustomWordWrapping = 0x8
    };

    explicit GMvTranslator(unsigned wordWrappingMode = WWT_Default)
        : GMvState(State_Translator), WWMode(wordWrappingMode) {}
    ~GMvTranslator() override {}

    virtual unsigned GetCaps() const { return 0; }
    // Writes the translation of text into result; false leaves the text as it is.
    virtual bool Translate(GMvWStringBuffer* result, const wchar16* text) { return false; }
    // True when desc's proposed break point (and hyphen flag) should be used.
    virtual bool OnWordWrapping(GMvLineFormatDesc* desc);

    unsigned GetWordWrappingMode() const { return WWMode; }

    // Prohibition table lookups (flag 1: may not start a line, 2: may not end a line).
    static bool IsProhibitedAtLineStart(wchar16 c);
    static bool IsProhibitedAtLineEnd(wchar16 c);

protected:
    unsigned WWMode;
};
