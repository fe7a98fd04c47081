/*
 * Holds the clipboard's plain text, always bounded and cleaned by Sanitize, and optionally a
 * styled text bounded by length. Storing plain text drops any styled text first, so a combined
 * store must set the plain text before the styled one, as SetTextAndStyledText does. Every plain
 * store ends with OnTextStore.
 */
#include "Gmv/Text/GMvTextClipboard.h"

#include "Gmv/Text/GMvStyledText.h"

GMvTextClipboard::GMvTextClipboard() : GMvState(State_TextClipboard) {}

GMvTextClipboard::~GMvTextClipboard() {}

UPInt GMvTextClipboard::Sanitize(wchar16* text, UPInt length)
{
    UPInt out = 0;
    for (UPInt i = 0; i < length; ++i) {
        const wchar16 c = text[i];
        // Drops C0 controls other than tab, LF and CR, and also DEL, compacting the text in place:
        // "a", 0x01, "b" becomes "ab" with length 2.
        if ((c < 0x20 && c != 9 && c != 10 && c != 13) || c == 0x7F)
            continue;
        text[out++] = c;
    }
    if (out > MaxTextLength) {
        out = MaxTextLength;
        // A high surrogate left last would lose its pair, so it is dropped too.
        if (text[out - 1] >= 0xD800 && text[out - 1] <= 0xDBFF)
            --out;
    }
    return out;
}

void GMvTextClipboard::SetText(const wchar16* text, SPInt length)
{
    // Any styled text is dropped first, so it can never be left beside plain text it does not
    // match.
    ReleaseStyledText();
    UPInt n = 0;
    if (text) {
        // Past the bound nothing is kept, so the scan stops there too (plus
        // room for the control characters that cleaning drops).
        const UPInt limit = length < 0 ? (UPInt)MaxTextLength * 4 : (UPInt)length;
        while (n < limit && text[n])
            ++n;
    }
    // A failed copy leaves the clipboard empty rather than holding the old text.
    if (!PlainText.SetString(text ? text : u"", (SPInt)n))
        PlainText.SetString(u"", 0);
    const UPInt kept = Sanitize(PlainText.GetBuffer() ? PlainText.GetBuffer() : nullptr,
                                PlainText.GetBuffer() ? PlainText.GetLength() : 0);
    PlainText.Resize(kept);
    OnTextStore(PlainText.ToWStr(), PlainText.GetLength());
}

void GMvTextClipboard::SetText(const char* utf8)
{
    GMvWStringBuffer wide;
    if (!wide.SetString(utf8 ? utf8 : ""))
        return;
    SetText(wide.ToWStr(), (SPInt)wide.GetLength());
}

void GMvTextClipboard::SetStyledText(GMvStyledText* styled)
{
    if (!styled) {
        pStyledText = nullptr;
        return;
    }
    // Styled text within the bound is shared, not copied.
    pStyledText = styled->GetLength() > MaxTextLength ? styled->CopyRange(0, (SPInt)MaxTextLength)
                                                       : GPtr<GMvStyledText>(styled);
}

void GMvTextClipboard::SetTextAndStyledText(const wchar16* text, SPInt length, GMvStyledText* styled)
{
    SetText(text, length);
    SetStyledText(styled);
}

void GMvTextClipboard::ReleaseStyledText() { pStyledText = nullptr; }

bool GMvTextClipboard::ContainsRichText() const { return pStyledText && pStyledText->GetLength() > 0; }
