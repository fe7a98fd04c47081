// GMvTextClipboard (state 23): the text that copy and cut leave for paste,
// shared by the fields of the movies of one loader: plain UTF-16 text and,
// for fields with a rich clipboard, the styled text too. A host subclass
// mirrors stored text to the system clipboard (OnTextStore) and may put
// text in from there.
//
// Whatever comes in is bounded and cleaned before it is kept: at most
// MaxTextLength characters (a surrogate pair is never split), and control
// characters other than tab, CR and LF are dropped, as the HTML reader does
// with imported text; styled text is kept as a copy cut to the same bound.
#pragma once

#include "Gmv/Kernel/GMvState.h"
#include "Gmv/Kernel/GMvWStringBuffer.h"
#include "Gmv/Kernel/GPtr.h"

class GMvStyledText;

class GMvTextClipboard : public GMvState
{
public:
    enum : UPInt { MaxTextLength = 1u << 20 };

    GMvTextClipboard();
    ~GMvTextClipboard() override;

    // Called whenever plain text is stored.
    virtual void OnTextStore(const wchar16* text, UPInt length) { (void)text; (void)length; }

    // Length -1: up to the terminating 0.
    void SetText(const wchar16* text, SPInt length = -1);
    void SetText(const char* utf8);
    void SetStyledText(GMvStyledText* styled);
    void SetTextAndStyledText(const wchar16* text, SPInt length, GMvStyledText* styled);
    void ReleaseStyledText();

    const wchar16* GetText() const { return PlainText.ToWStr(); }
    UPInt GetTextLength() const { return PlainText.GetLength(); }
    GMvStyledText* GetStyledText() const { return pStyledText; }
    bool ContainsRichText() const;

    // The characters of text[0, length) that may be kept, in place; answers the new length.
    static UPInt Sanitize(wchar16* text, UPInt length);

private:
    GMvWStringBuffer PlainText;
    GPtr<GMvStyledText> pStyledText;
};
