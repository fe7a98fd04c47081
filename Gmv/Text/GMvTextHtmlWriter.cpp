// The HTML writer of styled text: every paragraph as a TEXTFORMAT element
// holding a P (or LI) element, every format run as a FONT element (with A,
// B, I, U inside as the format asks), images as IMG tags.
#include "Gmv/Text/GMvStyledText.h"

#include "Gmv/Kernel/GStd.h"

namespace {

// Writes a space, the name, and the value in double quotes; the value is written as given.
void AppendAttr(GString* out, const char* name, const char* value)
{
    *out += " ";
    *out += name;
    *out += "=\"";
    *out += value;
    *out += "\"";
}

void AppendAttr(GString* out, const char* name, const GString& value)
{
    AppendAttr(out, name, value.ToCStr());
}

void AppendIntAttr(GString* out, const char* name, long value)
{
    char buf[20];
    G_sprintf(buf, sizeof(buf), "%ld", value);
    AppendAttr(out, name, buf);
}

// Each UTF-16 unit is written on its own. The five markup characters and the non-breaking space
// 0xA0 become entities, so "a<b" writes "a&lt;b".
void AppendEscaped(GString* out, const wchar16* text, UPInt length)
{
    for (UPInt i = 0; i < length; ++i) {
        wchar16 c = text[i];
        switch (c) {
        case '"': *out += "&quot;"; break;
        case '&': *out += "&amp;"; break;
        case '\'': *out += "&apos;"; break;
        case '<': *out += "&lt;"; break;
        case '>': *out += "&gt;"; break;
        case 0xA0: *out += "&nbsp;"; break;
        default: out->AppendString(&text[i], 1); break;
        }
    }
}

// Sizes are stored in twips and written divided by 20, so a width of 300 writes WIDTH="15". An
// attribute whose quotient is zero (under 20 twips) is left out. A descriptor that is not an HTML
// image tag gets an empty SRC and baseline alignment.
void WriteImage(GString* out, const GMvTextImageDesc& image)
{
    const GMvTextHTMLImageTagDesc* tag = image.AsHtmlImageTag();
    *out += "<IMG SRC=\"";
    if (tag)
        *out += tag->Url;
    *out += "\"";
    if (image.ScreenWidth / 20)
        AppendIntAttr(out, "WIDTH", (long)(image.ScreenWidth / 20));
    if (image.ScreenHeight / 20)
        AppendIntAttr(out, "HEIGHT", (long)(image.ScreenHeight / 20));
    if (tag) {
        if (tag->VSpace / 20)
            AppendIntAttr(out, "VSPACE", tag->VSpace / 20);
        if (tag->HSpace / 20)
            AppendIntAttr(out, "HSPACE", tag->HSpace / 20);
        if (!tag->Id.IsEmpty())
            AppendAttr(out, "ID", tag->Id);
    }
    // The table follows the order of the tag's Align enum (0 baseline, 1 right, 2 left); any other
    // value writes baseline.
    static const char* const aligns[] = {"baseline", "right", "left"};
    UByte align = tag ? tag->Alignment : 0;
    AppendAttr(out, "ALIGN", aligns[align < 3 ? align : 0]);
    *out += ">";
}

// Attributes appear only when the format holds them, except KERNING, which is always written. SIZE
// is the twip size divided by 20.
void WriteFontOpen(GString* out, const GMvTextFormat& f)
{
    char buf[20];
    *out += "<FONT";
    if (f.IsFontListPresent())
        AppendAttr(out, "FACE", f.GetFontList());
    if (f.IsFontSizePresent())
        AppendIntAttr(out, "SIZE", f.GetFontSizeInTwips() / 20);
    if (f.IsColorPresent()) {
        // Only the low 24 bits of the colour are kept, so 0xFF336699 writes #336699.
        G_sprintf(buf, sizeof(buf), "#%.6X", (unsigned)(f.GetColor32() & 0xFFFFFF));
        AppendAttr(out, "COLOR", buf);
    }
    if (f.IsLetterSpacingPresent()) {
        // Letter spacing is written in pixels with six decimals, so 30 twips writes 1.500000.
        G_sprintf(buf, sizeof(buf), "%f", f.GetLetterSpacingInTwips() / 20.0);
        AppendAttr(out, "LETTERSPACING", buf);
    }
    if (f.IsAlphaPresent()) {
        G_sprintf(buf, sizeof(buf), "#%.2X", (unsigned)f.GetAlpha());
        AppendAttr(out, "ALPHA", buf);
    }
    AppendAttr(out, "KERNING", f.IsKerning() ? "1" : "0");
    *out += ">";
    if (f.HasUrl()) {
        *out += "<A HREF=\"";
        *out += f.GetUrl();
        *out += "\">";
    }
    if (f.IsBold())
        *out += "<B>";
    if (f.IsItalic())
        *out += "<I>";
    if (f.IsUnderline())
        *out += "<U>";
}

void WriteFontClose(GString* out, const GMvTextFormat& f)
{
    if (f.IsUnderline())
        *out += "</U>";
    if (f.IsItalic())
        *out += "</I>";
    if (f.IsBold())
        *out += "</B>";
    if (f.HasUrl())
        *out += "</A>";
    *out += "</FONT>";
}

// Writes the TEXTFORMAT start tag with the paragraph's present attributes, as stored with no
// conversion, then starts the LI or P element inside it.
void WriteParagraphOpen(GString* out, const GMvTextParagraphFormat& pf)
{
    typedef GMvTextParagraphFormat P;
    *out += "<TEXTFORMAT";
    if (pf.IsPresent(P::Present_Indent))
        AppendIntAttr(out, "INDENT", pf.GetIndent());
    if (pf.IsPresent(P::Present_BlockIndent))
        AppendIntAttr(out, "BLOCKINDENT", pf.GetBlockIndent());
    if (pf.IsPresent(P::Present_LeftMargin))
        AppendIntAttr(out, "LEFTMARGIN", pf.GetLeftMargin());
    if (pf.IsPresent(P::Present_RightMargin))
        AppendIntAttr(out, "RIGHTMARGIN", pf.GetRightMargin());
    if (pf.IsPresent(P::Present_Leading))
        AppendIntAttr(out, "LEADING", pf.GetLeading());
    if (pf.IsPresent(P::Present_TabStops)) {
        UInt32 count = 0;
        const UInt32* stops = pf.GetTabStops(&count);
        GString list;
        char buf[20];
        // Positions are written signed: a negative one set by a script reads back as it was given.
        for (UInt32 i = 0; stops && i < count; ++i) {
            // Stops are joined with commas, so stops of 100 and 200 write TABSTOPS="100,200".
            G_sprintf(buf, sizeof(buf), i ? ",%d" : "%d", (int)(SInt32)stops[i]);
            list += buf;
        }
        AppendAttr(out, "TABSTOPS", list);
    }
    *out += pf.IsBullet() ? "><LI" : "><P";
    // An alignment outside 0 to 3 writes LEFT.
    static const char* const aligns[] = {"LEFT", "RIGHT", "JUSTIFY", "CENTER"};
    int a = pf.GetAlignment();
    AppendAttr(out, "ALIGN", aligns[(a >= 0 && a < 4) ? a : 0]);
    *out += ">";
}

} // namespace

void GMvStyledText::GetHtml(GString* out) const
{
    // The output is replaced, not appended to.
    out->Clear();
    const GMvTextParagraphFormat empty;
    for (UPInt i = 0; i < Paragraphs.GetSize(); ++i) {
        const GMvTextParagraph* p = Paragraphs[i];
        // Only a trailing empty paragraph is skipped; empty paragraphs before it still write their
        // tags.
        if (i + 1 == Paragraphs.GetSize() && p->GetLength() == 0)
            break;
        // A paragraph without a format of its own writes what a default-constructed format holds.
        const GMvTextParagraphFormat& pf = p->GetFormat() ? *p->GetFormat() : empty;
        WriteParagraphOpen(out, pf);
        const wchar16 endChar = GetEndChar();
        bool done = false;
        p->ForEachSegment([&](const GMvTextParagraph::Segment& s) {
            if (done)
                return;
            const wchar16* chars = p->GetText() + s.Start;
            // A one-character segment that is the end character, CR or LF ends the paragraph: it
            // and every later segment of this paragraph are skipped.
            if (s.Length == 1 && (chars[0] == endChar || chars[0] == 13 || chars[0] == 10)) {
                done = true;
                return;
            }
            const GMvTextFormat plain;
            const GMvTextFormat& f = s.Format ? *s.Format : plain;
            // An image segment writes only its IMG tag, without FONT markup.
            if (const GMvTextImageDesc* image = f.GetImageDesc()) {
                WriteImage(out, *image);
                return;
            }
            UPInt n = s.Length;
            // Trailing NUL, CR and LF units are trimmed. A run made only of them still writes an
            // empty FONT element.
            while (n > 0 && (chars[n - 1] == 0 || chars[n - 1] == 13 || chars[n - 1] == 10))
                --n;
            WriteFontOpen(out, f);
            AppendEscaped(out, chars, n);
            WriteFontClose(out, f);
        });
        *out += pf.IsBullet() ? "</LI" : "</P";
        *out += "></TEXTFORMAT>";
    }
}
