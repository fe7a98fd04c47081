// The HTML reader of styled text: the tag dialect of text fields (A, B, BR,
// FONT, I, IMG, LI, P, SBR, SPAN, TAB, TEXTFORMAT, U), character
// references, and styles of an optional style sheet.
//
// The reader is forgiving: unknown tags still open formatting scopes,
// unknown attributes are skipped, mismatched end tags other than P and LI
// are ignored. A few errors (an attribute value without quotes or without
// its closing quote, a malformed attribute, a broken end tag, a stray "/" in a start tag, a NUL,
// an unclosed comment) end the reading; what was read stays. A "<" with no
// name after it (a blank, "=", "<", ">" or the end of the input follows) is
// read as text, not as a broken start tag that would end the reading: a
// lone "<" in a sentence would otherwise lose the rest of it.
//
// An IMG's format stays on its own character: text after it takes the
// elements open there (the initial format when none is), never the image,
// nor the format of an element that closed around it.
//
// Bounds: nesting is limited to MaxDepth open elements (deeper start tags
// are read but open no scope), every lookahead stops at the end of the
// input, and numbers saturate; memory grows with the input only.
#include "Gmv/Text/GMvStyledText.h"

#include "Gmv/Kernel/GStd.h"
#include "Gmv/Text/GMvTextDecode.h"

#include <cstring>
#include <vector>

namespace {

// Tag codes 0 to 11 and the attribute codes from 12 up never overlap, so one int field of
// NameEntry can hold either kind. SBR has no code of its own and shares Tag_BR.
enum TagCode
{
    Tag_A = 0, Tag_B = 1, Tag_BR = 2, Tag_FONT = 3, Tag_I = 4, Tag_IMG = 5, Tag_LI = 6, Tag_P = 7,
    Tag_SPAN = 8, Tag_TAB = 9, Tag_TEXTFORMAT = 10, Tag_U = 11, Tag_Unknown = -1
};

// Attr_LEFT, Attr_RIGHT, Attr_CENTER, Attr_JUSTIFY and Attr_BASELINE are looked up as ALIGN
// values, not as attribute names; ApplyAttribute matches the value against kAttrs.
enum AttrCode
{
    Attr_ALIGN = 12, Attr_ALPHA = 13, Attr_BASELINE = 14, Attr_BLOCKINDENT = 15, Attr_CLASS = 16,
    Attr_COLOR = 17, Attr_FACE = 18, Attr_HEIGHT = 19, Attr_HREF = 20, Attr_HSPACE = 21, Attr_ID = 22,
    Attr_INDENT = 23, Attr_KERNING = 24, Attr_LEADING = 25, Attr_LEFTMARGIN = 26, Attr_LETTERSPACING = 27,
    Attr_RIGHTMARGIN = 28, Attr_SRC = 29, Attr_SIZE = 30, Attr_TARGET = 31, Attr_TABSTOPS = 32,
    Attr_VSPACE = 33, Attr_WIDTH = 34, Attr_LEFT = 35, Attr_RIGHT = 36, Attr_CENTER = 37, Attr_JUSTIFY = 38,
    Attr_Unknown = -1
};

struct NameEntry
{
    const char* Name;
    int Code;
    // True for tags with no content (BR, IMG, SBR, TAB): ReadStartTag never pushes a scope for
    // them. Every entry of kAttrs has false.
    bool Empty;
};

// Must stay sorted in the order CompareName gives (upper-case ASCII), or the binary search in
// Lookup misses entries; for example, SBR has to come between P and SPAN.
const NameEntry kTags[] = {
    {"A", Tag_A, false},    {"B", Tag_B, false},     {"BR", Tag_BR, true},     {"FONT", Tag_FONT, false},
    {"I", Tag_I, false},    {"IMG", Tag_IMG, true},  {"LI", Tag_LI, false},    {"P", Tag_P, false},
    {"SBR", Tag_BR, true},  {"SPAN", Tag_SPAN, false}, {"TAB", Tag_TAB, true}, {"TEXTFORMAT", Tag_TEXTFORMAT, false},
    {"U", Tag_U, false},
};

// Sorted like kTags. A prefix sorts before its longer names: LEFT, then LEFTMARGIN, then
// LETTERSPACING.
const NameEntry kAttrs[] = {
    {"ALIGN", Attr_ALIGN, false},           {"ALPHA", Attr_ALPHA, false},
    {"BASELINE", Attr_BASELINE, false},     {"BLOCKINDENT", Attr_BLOCKINDENT, false},
    {"CENTER", Attr_CENTER, false},         {"CLASS", Attr_CLASS, false},
    {"COLOR", Attr_COLOR, false},           {"FACE", Attr_FACE, false},
    {"HEIGHT", Attr_HEIGHT, false},         {"HREF", Attr_HREF, false},
    {"HSPACE", Attr_HSPACE, false},         {"ID", Attr_ID, false},
    {"INDENT", Attr_INDENT, false},         {"JUSTIFY", Attr_JUSTIFY, false},
    {"KERNING", Attr_KERNING, false},       {"LEADING", Attr_LEADING, false},
    {"LEFT", Attr_LEFT, false},             {"LEFTMARGIN", Attr_LEFTMARGIN, false},
    {"LETTERSPACING", Attr_LETTERSPACING, false}, {"RIGHT", Attr_RIGHT, false},
    {"RIGHTMARGIN", Attr_RIGHTMARGIN, false}, {"SIZE", Attr_SIZE, false},
    {"SRC", Attr_SRC, false},               {"TABSTOPS", Attr_TABSTOPS, false},
    {"TARGET", Attr_TARGET, false},         {"VSPACE", Attr_VSPACE, false},
    {"WIDTH", Attr_WIDTH, false},
};

// Case-insensitive order of a wide name against an upper-case ASCII name.
int CompareName(const wchar16* name, UPInt len, const char* upper)
{
    // Only a to z are folded, by subtracting 32. Any other character, non-ASCII included, is
    // compared by its raw value. Example: "br" against "BR" gives 66 = 66, then 82 = 82, so the
    // result is 0.
    UPInt i = 0;
    for (; i < len && upper[i]; ++i) {
        wchar16 c = name[i];
        int a = (c >= 'a' && c <= 'z') ? c - 32 : c;
        int b = (unsigned char)upper[i];
        if (a != b)
            return a < b ? -1 : 1;
    }
    // All compared characters are equal. The longer side orders after the other: "BRX" against
    // "BR" gives 1, and "B" against "BR" gives -1.
    if (i < len)
        return 1;
    return upper[i] ? -1 : 0;
}

template <UPInt N>
const NameEntry* Lookup(const NameEntry (&table)[N], const wchar16* name, UPInt len)
{
    // Binary search over the half-open range [lo, hi). An empty name (len 0) orders before every
    // entry, so the search ends with null.
    UPInt lo = 0, hi = N;
    while (lo < hi) {
        UPInt mid = (lo + hi) / 2;
        int c = CompareName(name, len, table[mid].Name);
        if (c == 0)
            return &table[mid];
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return nullptr;
}

bool IsSpace(wchar16 c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
bool IsDigit(wchar16 c) { return c >= '0' && c <= '9'; }
bool IsAlnum(wchar16 c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Returns -1 for anything that is not a hex digit. DecodeReference and ParseHexColor use -1 to
// reject the whole number.
int HexValue(wchar16 c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
// The characters that end a tag or attribute name. Read also uses them to decide that a "<" has no
// name after it and is only text.
bool EndsName(wchar16 c) { return IsSpace(c) || c == '/' || c == '<' || c == '=' || c == '>'; }

// Saturating integer parse: optional sign and decimal digits only.
bool ParseInt(const std::vector<wchar16>& v, SInt32* out)
{
    // A sign with nothing after it, an empty value or any non-digit (blanks included) rejects the
    // whole value, and *out keeps its old content.
    UPInt i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-'))
        negative = v[i++] == '-';
    if (i >= v.size())
        return false;
    SInt64 value = 0;
    for (; i < v.size(); ++i) {
        if (!IsDigit(v[i]))
            return false;
        // Once value reaches 0x7FFFFFFF, further digits are skipped, so the SInt64 cannot
        // overflow. "99999999999" ends at 2147483647 and "-99999999999" at -2147483647.
        if (value < 0x7FFFFFFF)
            value = value * 10 + (v[i] - '0');
    }
    if (value > 0x7FFFFFFF)
        value = 0x7FFFFFFF;
    *out = (SInt32)(negative ? -value : value);
    return true;
}

// One pixel is 20 twips: 100 gives 2000. Products beyond the SInt32 range clamp to ±0x7FFFFFFF.
SInt32 PixelsToTwips(SInt32 pixels)
{
    SInt64 t = (SInt64)pixels * 20;
    return (SInt32)(t > 0x7FFFFFFF ? 0x7FFFFFFF : t < -0x7FFFFFFF ? -0x7FFFFFFF : t);
}

// Accepts "-0", which ParseInt reads as 0. Any negative result is rejected, so the caller's value
// is left unchanged.
bool ParseNonNegative(const std::vector<wchar16>& v, SInt32* out)
{
    SInt32 n;
    if (!ParseInt(v, &n) || n < 0)
        return false;
    *out = n;
    return true;
}

// "#" followed by hexadecimal digits only.
bool ParseHexColor(const std::vector<wchar16>& v, UInt32* out)
{
    // A lone "#" or a value without "#" is rejected. Example: "#FF8000" gives 0xFF8000.
    if (v.size() < 2 || v[0] != '#')
        return false;
    UInt32 value = 0;
    for (UPInt i = 1; i < v.size(); ++i) {
        int h = HexValue(v[i]);
        if (h < 0)
            return false;
        // Each digit shifts four bits into a UInt32. With more than eight digits, the leading ones
        // fall off the top.
        value = (value << 4) | (UInt32)h;
    }
    *out = value;
    return true;
}

// A decimal number whose fraction separator may be "." or "," (read
// without the process locale).
bool ParseDecimal(const std::vector<wchar16>& v, float* out)
{
    // "1,5" and "1.5" both give 1.5. A second separator, a blank or a sign without digits returns
    // false. "5." and ",5" are accepted, as 5 and 0.5.
    UPInt i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-'))
        negative = v[i++] == '-';
    double value = 0, scale = 0;
    bool digits = false;
    for (; i < v.size(); ++i) {
        wchar16 c = v[i];
        if (IsDigit(c)) {
            digits = true;
            // The integer part stops growing once it reaches 1e9. Later integer digits are read
            // but ignored.
            if (scale == 0)
                value = value < 1e9 ? value * 10 + (c - '0') : value;
            else
                value += (c - '0') * (scale /= 10);
        } else if ((c == '.' || c == ',') && scale == 0) {
            scale = 1;
        } else {
            return false;
        }
    }
    if (!digits)
        return false;
    *out = (float)(negative ? -value : value);
    return true;
}

// One reader runs one parse: ParseHtml constructs it over the input and calls Read once. The stack
// of open elements carries the formats that text is appended with.
class HtmlReader
{
public:
    // Limits the size of Stack. Deeper non-empty start tags are counted in OverflowDepth instead
    // of being pushed.
    enum { MaxDepth = 256 };

    HtmlReader(GMvStyledText* text, const wchar16* html, UPInt length, GMvTextHTMLImageTagInfoArray* images,
               bool multiline, bool condenseWhite, const GMvTextStyleManager* styles)
        : pText(text), pCur(html), pEnd(html + length), pImages(images), Multiline(multiline),
          Condense(condenseWhite), pStyles(styles)
    {
    }

    void Read();

private:
    // One open element: the formats it was opened with, changed by its styles and attributes. Text
    // appended while it is innermost takes these formats.
    struct Element
    {
        // Points into the input buffer and is not copied. ReadEndTag compares it with end-tag
        // names, case-insensitively.
        const wchar16* Name;
        UPInt NameLength;
        int Code;
        // Text length when the element opened. CloseElement removes the text from here on for an
        // element whose display is none.
        UPInt TextStart;
        GMvTextFormat Format;
        GMvTextParagraphFormat ParaFormat;
    };

    bool AtEnd() const { return pCur >= pEnd; }
    // Returns 0 past the end, so a caller cannot tell the end of the input from a NUL. Read treats
    // both as "no name follows".
    wchar16 Peek(UPInt ahead = 0) const { return pCur + ahead < pEnd ? pCur[ahead] : 0; }
    void SkipSpace() { while (!AtEnd() && IsSpace(*pCur)) ++pCur; }

    // With no element open, this is a reference to Initial itself. ReadImage's clearing of the
    // image then changes Initial.
    GMvTextFormat& CurrentFormat() { return Stack.empty() ? Initial : Stack.back().Format; }
    GMvTextParagraphFormat& CurrentParaFormat() { return Stack.empty() ? InitialPara : Stack.back().ParaFormat; }

    // Tokens; false ends the reading.
    bool ReadComment();
    bool ReadEndTag();
    bool ReadStartTag();
    void ReadTextPiece();
    // Attributes up to ">" or "/>": *selfClosed tells which; false ends the reading.
    bool ReadAttributes(Element* element, int tagCode, bool* selfClosed);
    bool ReadQuotedValue(std::vector<wchar16>* value);
    // Decodes a reference at pCur ("&"); false (and nothing consumed) when it is none.
    bool DecodeReference(std::vector<wchar16>* out);

    void ApplyAttribute(Element* element, int tagCode, int attr, const std::vector<wchar16>& value);
    void MergeStyle(Element* element, const GMvTextStyle* style, bool withParagraph);
    const GMvTextStyle* ElementStyle(const wchar16* name, UPInt len) const
    {
        return pStyles ? pStyles->GetStyle(GMvTextStyleManager::Style_Element, name, len) : nullptr;
    }

    void StartElementActions(Element* e);
    void FinishStartTag(Element* e);
    void CloseElement(bool realEndTag);
    void AppendEndChar();
    void AppendWithDefaults(wchar16 c);
    void AppendPiece(const std::vector<wchar16>& piece);
    // The format to append with: appended text merges over the run it
    // extends, so after an image character the image is cleared here.
    const GMvTextFormat* WithoutImageBefore(const GMvTextFormat& format);
    void ReadImage();
    // After a pop: an image made the innermost element's format the
    // default; that element is gone, the new innermost one takes over.
    void RestoreDefaultAfterImage();
    void Finish();

    // A paragraph created here has the default paragraph format and gets a terminator at once.
    GMvTextParagraph* LastParagraph(bool create)
    {
        GMvTextParagraph* p = pText->GetLastParagraph();
        if (!p && create) {
            p = pText->AppendNewParagraph(pText->GetDefaultParagraphFormat());
            if (p)
                p->EnsureTerminator(nullptr);
        }
        return p;
    }

    GMvStyledText* pText;
    const wchar16* pCur;
    const wchar16* pEnd;
    GMvTextHTMLImageTagInfoArray* pImages;
    bool Multiline;
    bool Condense;
    const GMvTextStyleManager* pStyles;

    GMvTextFormat Initial;
    GMvTextParagraphFormat InitialPara;
    // Format of the innermost element at its last append of text. Finish applies it to trailing
    // near-empty paragraphs. Text appended with no element open leaves it unchanged.
    GMvTextFormat LastUsed;
    GMvTextFormat AppendFormat;  // scratch of WithoutImageBefore
    std::vector<Element> Stack;
    UPInt OverflowDepth = 0;  // start tags beyond MaxDepth that opened no scope
    // P elements opened and not yet closed through CloseElement. While it is above zero, a new P
    // starts a new paragraph first, and a mismatched P or LI end tag is honored.
    int OpenPCount = 0;
    // Set when the attributes of an IMG fail to read. ReadStartTag then returns false, which ends
    // the reading.
    bool Stopped = false;
    // Never cleared once an IMG is read. From then on, every pop hands the default text format to
    // the new innermost element.
    bool DefaultFromImage = false;
};

void HtmlReader::Read()
{
    // The default formats at the start become the initial ones. Text outside any element, and
    // Finish when nothing is left open, use them.
    Initial = *pText->GetDefaultTextFormat();
    InitialPara = *pText->GetDefaultParagraphFormat();
    // After this, Initial always carries a URL, empty when the default format had none, and the
    // text's default format takes that URL too.
    if (!Initial.HasUrl())
        Initial.SetUrl("");
    pText->SetDefaultTextFormat(Initial);
    LastUsed = Initial;

    // A NUL in the input ends the reading just as the end of the input does. Finish still runs, so
    // the text read so far is kept and closed off.
    while (!AtEnd()) {
        wchar16 c = *pCur;
        if (c == 0)
            break;
        // "<!" is always read as a comment, so "<!DOCTYPE ...>" without a "-->" after it skips the
        // rest of the input.
        if (c == '<') {
            wchar16 n = Peek(1);
            bool ok;
            if (n == '!')
                ok = ReadComment();
            else if (n == '/')
                ok = ReadEndTag();
            else if (n != 0 && !EndsName(n))
                ok = ReadStartTag();
            else {
                ReadTextPiece();  // a lone "<" is text
                ok = true;
            }
            if (!ok)
                break;
        } else {
            ReadTextPiece();
        }
    }
    Finish();
}

bool HtmlReader::ReadComment()
{
    // Skips "<!". A ">" that does not follow two dashes does not end the comment: "<!x>" keeps
    // reading to the next "-->".
    pCur += 2;
    // To the first run of two or more dashes followed by ">".
    while (!AtEnd()) {
        if (*pCur == '-' && Peek(1) == '-') {
            const wchar16* q = pCur;
            while (q < pEnd && *q == '-')
                ++q;
            // Any run of two or more dashes may end the comment: "<!-- a --->" ends at the last
            // dash.
            if (q < pEnd && *q == '>') {
                pCur = q + 1;
                return true;
            }
            // A dash run not followed by ">" is skipped as a whole, so the search resumes after
            // it.
            pCur = q;
            continue;
        }
        ++pCur;
    }
    return false;  // a comment without an end skips the rest
}

bool HtmlReader::ReadEndTag()
{
    // The name runs to the first blank, "/", "<", "=" or ">". Only ">" may follow it directly.
    // "</p >" or "</p" at the end returns false and ends the reading.
    pCur += 2;
    const wchar16* name = pCur;
    while (!AtEnd() && !EndsName(*pCur))
        ++pCur;
    UPInt len = (UPInt)(pCur - name);
    if (AtEnd() || *pCur != '>')
        return false;
    ++pCur;
    // An end tag with nothing open is consumed and ignored.
    if (Stack.empty()) {
        return true;
    }
    if (OverflowDepth > 0) {
        // A tag beyond the nesting limit closes before any real scope.
        --OverflowDepth;
        return true;
    }
    const Element& top = Stack.back();
    auto sameName = [&](const Element& e) {
        if (e.NameLength != len)
            return false;
        for (UPInt i = 0; i < len; ++i)
            if (G_towlower(e.Name[i]) != G_towlower(name[i]))
                return false;
        return true;
    };
    // The end tag matches the innermost element's name case-insensitively, so "</B>" closes "<b>".
    // Unknown names can be closed as well.
    if (sameName(top)) {
        CloseElement(true);
        return true;
    }
    // A mismatched P or LI end tag pops elements, without their end actions
    // (the open-P count included), until one of its tag comes, which is then
    // closed; when none comes, every element has been popped.
    const NameEntry* tag = Lookup(kTags, name, len);
    // With no P open, a mismatched "</p>" or "</li>" is ignored, even when an LI is open.
    if (tag && (tag->Code == Tag_P || tag->Code == Tag_LI) && OpenPCount > 0) {
        while (!Stack.empty()) {
            if (Stack.back().Code == tag->Code) {
                CloseElement(true);
                break;
            }
            Stack.pop_back();
            RestoreDefaultAfterImage();
        }
    }
    return true;  // any other mismatched end tag is ignored
}

bool HtmlReader::ReadStartTag()
{
    // Skips "<". Read has already checked that a name character follows, so len is at least 1
    // here.
    ++pCur;
    const wchar16* name = pCur;
    while (!AtEnd() && !EndsName(*pCur))
        ++pCur;
    UPInt len = (UPInt)(pCur - name);
    const NameEntry* tag = Lookup(kTags, name, len);
    int code = tag ? tag->Code : Tag_Unknown;
    bool selfClosed = false;

    // Empty tags are handled before the depth check, so BR, TAB and IMG work at any depth. A "/"
    // before ">" in them makes no difference.
    if (tag && tag->Empty) {
        if (code == Tag_IMG) {
            ReadImage();
            return !Stopped;
        }
        if (!ReadAttributes(nullptr, code, &selfClosed))
            return false;
        if (code == Tag_BR) {
            if (Multiline)
                AppendEndChar();
        } else if (code == Tag_TAB) {
            AppendWithDefaults(9);
        }
        return true;
    }

    if (Stack.size() >= MaxDepth) {
        // Too deep: the tag opens no scope of its own.
        if (!ReadAttributes(nullptr, Tag_Unknown, &selfClosed))
            return false;
        // Only a tag that is not self-closed waits for an end tag. Each such tag's end tag is
        // consumed by ReadEndTag before any real scope closes.
        if (!selfClosed)
            ++OverflowDepth;
        return true;
    }
    // The new element inherits the innermost formats. TextStart is the current length, so a later
    // removal takes only what this element adds.
    Element e{name, len, code, pText->GetLength(), CurrentFormat(), CurrentParaFormat()};
    Stack.push_back(e);
    // Tag actions and element styles run before the attributes, so an attribute of the tag, such
    // as ALIGN or a CLASS style, merges over the element's style sheet entry.
    StartElementActions(&Stack.back());
    if (!ReadAttributes(&Stack.back(), code, &selfClosed))
        return false;
    FinishStartTag(&Stack.back());
    // A self-closed element closes at once without a real end tag, so "<p/>" counts a P open and
    // closed but appends no end character.
    if (selfClosed)
        CloseElement(false);
    return true;
}

void HtmlReader::StartElementActions(Element* e)
{
    // Only P, LI and unknown tags take the style sheet's element style here. B, I, U, FONT, SPAN,
    // TEXTFORMAT and A take none at this point.
    switch (e->Code) {
    case Tag_B: e->Format.SetBold(true); break;
    case Tag_I: e->Format.SetItalic(true); break;
    case Tag_U: e->Format.SetUnderline(true); break;
    case Tag_P:
        // "<p>a</p><p>b</p>": the first P creates a paragraph, and "</p>" appends the break. The
        // second P finds no P open and appends nothing, so the text gets two paragraphs, not
        // three.
        if (!pText->GetLastParagraph())
            LastParagraph(true);
        else if (OpenPCount > 0 && Multiline)
            AppendEndChar();
        MergeStyle(e, ElementStyle(e->Name, e->NameLength), true);
        break;
    // The bullet is set before the style merges, so a style may override it. The last paragraph
    // takes the format once before the merge and again after it.
    case Tag_LI: {
        e->ParaFormat.SetBullet(true);
        GMvTextParagraph* last = pText->GetLastParagraph();
        if (last && last->GetLength() > 0 && Multiline)
            AppendEndChar();
        if (GMvTextParagraph* p = LastParagraph(true))
            p->SetFormat(e->ParaFormat);
        if (const GMvTextStyle* s = ElementStyle(e->Name, e->NameLength)) {
            MergeStyle(e, s, true);
            if (GMvTextParagraph* p = LastParagraph(true))
                p->SetFormat(e->ParaFormat);
        }
        break;
    }
    // An unknown tag can change the paragraph format through its element style, for example its
    // display, which CloseElement acts on.
    case Tag_Unknown:
        MergeStyle(e, ElementStyle(e->Name, e->NameLength), true);
        break;
    default:
        break;
    }
}

void HtmlReader::FinishStartTag(Element* e)
{
    // Runs after the attributes, so "a:link" merges only when HREF, or a URL inherited from an
    // enclosing element, has given the element a URL.
    if (e->Code == Tag_A && pStyles) {
        MergeStyle(e, pStyles->GetStyle("a"), false);
        if (e->Format.HasUrl())
            MergeStyle(e, pStyles->GetStyle("a:link"), false);
    } else if (e->Code == Tag_P) {
        // Only an empty last paragraph takes the P's format. A paragraph that already holds text
        // keeps its own.
        GMvTextParagraph* last = pText->GetLastParagraph();
        if (last && last->GetLength() == 0)
            last->SetFormat(e->ParaFormat);
        ++OpenPCount;
    }
}

void HtmlReader::MergeStyle(Element* e, const GMvTextStyle* style, bool withParagraph)
{
    if (!style)
        return;
    // The style's values are merged over the element's own, so any value the style sets wins over
    // the inherited one.
    e->Format = e->Format.Merge(style->TextFormat);
    if (withParagraph)
        e->ParaFormat = e->ParaFormat.Merge(style->ParagraphFormat);
}

void HtmlReader::CloseElement(bool realEndTag)
{
    // Copied before the pop, because pop_back destroys the stack's element.
    Element e = Stack.back();
    Stack.pop_back();
    RestoreDefaultAfterImage();
    // OpenPCount drops even for a self-closed P. Only a real end tag appends the end character, in
    // multiline mode.
    if (e.Code == Tag_P) {
        --OpenPCount;
        if (realEndTag && Multiline)
            AppendEndChar();
    } else if (e.Code == Tag_LI) {
        if (Multiline)
            AppendEndChar();
    } else if (e.Code == Tag_Unknown && e.ParaFormat.IsPresent(GMvTextParagraphFormat::Present_Display)) {
        GMvTextParagraphFormat::DisplayType d = e.ParaFormat.GetDisplay();
        // Measured before the end character is appended. With display none, the element's text is
        // removed but the break appended for it stays.
        UPInt before = pText->GetLength();
        if ((d == GMvTextParagraphFormat::Display_Block || d == GMvTextParagraphFormat::Display_None) && Multiline)
            AppendEndChar();
        if (d == GMvTextParagraphFormat::Display_None && before > e.TextStart)
            pText->Remove(e.TextStart, (SPInt)(before - e.TextStart));
    }
}

void HtmlReader::AppendEndChar()
{
    AppendWithDefaults(pText->GetEndChar());
}

void HtmlReader::AppendWithDefaults(wchar16 c)
{
    // The default text format is Initial, except after an image, where it follows the innermost
    // open element. The image itself is cleared when the previous character is an image.
    pText->AppendText(&c, 1, true, WithoutImageBefore(*pText->GetDefaultTextFormat()),
                      pText->GetDefaultParagraphFormat());
}

const GMvTextFormat* HtmlReader::WithoutImageBefore(const GMvTextFormat& format)
{
    const GMvTextParagraph* last = pText->GetLastParagraph();
    // The format of the last character of the last paragraph, or null when there is none. Only
    // that one character decides whether the image must be cleared.
    const GMvTextFormat* before = last && last->GetLength() > 0 ? last->GetTextFormatPtr(last->GetLength() - 1) : nullptr;
    // A format that names an image description itself is used as it is. Otherwise, after an image
    // character, the copy explicitly sets none, so the merge over the image's run cannot keep the
    // image.
    if (!before || !before->GetImageDesc() || format.IsImageDescPresent())
        return &format;
    AppendFormat = format;
    AppendFormat.SetImageDesc(nullptr);
    return &AppendFormat;
}

// Does nothing until the first IMG has been read. After that, each pop sets the default to the new
// innermost format, or to Initial when the stack is empty.
void HtmlReader::RestoreDefaultAfterImage()
{
    if (DefaultFromImage)
        pText->SetDefaultTextFormat(CurrentFormat());
}

void HtmlReader::AppendPiece(const std::vector<wchar16>& piece)
{
    if (piece.empty())
        return;
    // In condense mode, a piece that is a single space is dropped at the start of a paragraph, or
    // when there is no paragraph yet. A longer piece that starts with a space is kept.
    if (Condense && piece.size() == 1 && piece[0] == ' ') {
        GMvTextParagraph* last = pText->GetLastParagraph();
        if (!last || last->GetLength() == 0)
            return;
    }
    if (Stack.empty()) {
        // The pointer from WithoutImageBefore may point at the scratch AppendFormat. It is used
        // right away, before any other call can overwrite it.
        pText->AppendText(piece.data(), (SPInt)piece.size(), true, WithoutImageBefore(Initial), &InitialPara);
    } else {
        Element& e = Stack.back();
        pText->AppendText(piece.data(), (SPInt)piece.size(), true, WithoutImageBefore(e.Format), &e.ParaFormat);
        // Records the format of the last text appended inside an element. Finish applies it to
        // trailing empty paragraphs.
        LastUsed = e.Format;
    }
}

void HtmlReader::ReadTextPiece()
{
    std::vector<wchar16> piece;
    bool lastSpace = false;
    bool first = true;
    // The first character is always taken, even a "<", so a lone "<" is read as text. Any later
    // "<" ends the piece so the tag can be read.
    while (!AtEnd() && *pCur != 0 && (first || *pCur != '<')) {
        first = false;
        wchar16 c = *pCur;
        if (c == '&') {
            if (DecodeReference(&piece)) {
                lastSpace = false;
                continue;
            }
            piece.push_back('&');
            ++pCur;
            lastSpace = false;
            continue;
        }
        ++pCur;
        // In condense mode, a run of white space becomes one space. The run is counted only within
        // this piece, so spaces on both sides of a tag each stay.
        if (Condense && IsSpace(c)) {
            if (!lastSpace)
                piece.push_back(' ');
            lastSpace = true;
            continue;
        }
        lastSpace = false;
        piece.push_back(c);
    }
    AppendPiece(piece);
}

bool HtmlReader::DecodeReference(std::vector<wchar16>* out)
{
    const wchar16* q = pCur + 1;
    // The digits must run to a ";" or to the end of the input. Any other character rejects the
    // reference: "&#65 " is then read as "&", "#65 ".
    if (q < pEnd && *q == '#') {
        ++q;
        bool hex = q < pEnd && (*q == 'x' || *q == 'X');
        if (hex)
            ++q;
        UInt32 code = 0;
        const wchar16* digits = q;
        while (q < pEnd && *q != ';') {
            // An "x" with no hex digits after it leaves q at digits, so the check below rejects
            // it. So do a value of 0 and a value above 0x10FFFF.
            int v = hex ? HexValue(*q) : (IsDigit(*q) ? *q - '0' : -1);
            if (v < 0)
                return false;
            code = code * (hex ? 16 : 10) + (UInt32)v;
            if (code > 0x10FFFF)
                return false;
            ++q;
        }
        if (q == digits || code == 0)
            return false;
        // The closing ";" may be missing only at the very end.
        if (q < pEnd)
            ++q;
        // Code points above the BMP become a surrogate pair: 0x1F600 minus 0x10000 is 0xF600,
        // giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out->push_back((wchar16)(0xD800 + (code >> 10)));
            out->push_back((wchar16)(0xDC00 + (code & 0x3FF)));
        } else {
            out->push_back((wchar16)code);
        }
        pCur = q;
        return true;
    }
    static const struct { const char* Name; wchar16 Char; } names[] = {
        {"QUOT", 34}, {"APOS", 39}, {"NBSP", 0xA0}, {"AMP", '&'}, {"LT", '<'}, {"GT", '>'},
    };
    const wchar16* name = q;
    // At most eight letters or digits are read. A longer name, or one not ended by ";", is not a
    // reference. The six names match case-insensitively, so "&AMP;" works too.
    while (q < pEnd && IsAlnum(*q) && q - name < 8)
        ++q;
    if (q >= pEnd || *q != ';')
        return false;
    for (const auto& n : names) {
        if (CompareName(name, (UPInt)(q - name), n.Name) == 0) {
            out->push_back(n.Char);
            pCur = q + 1;
            return true;
        }
    }
    return false;
}

bool HtmlReader::ReadQuotedValue(std::vector<wchar16>* value)
{
    // Only a value in double or single quotes is accepted. An unquoted value returns false and
    // ends the reading.
    if (AtEnd() || (*pCur != '"' && *pCur != '\''))
        return false;
    wchar16 quote = *pCur++;
    while (!AtEnd() && *pCur != quote) {
        // References inside the value are decoded, so HREF="a&amp;b" stores "a&b". A "&" that is
        // no reference is copied as it is.
        if (*pCur == '&' && DecodeReference(value))
            continue;
        if (*pCur == 0)
            return false;
        value->push_back(*pCur++);
    }
    if (AtEnd())
        return false;  // the closing quote never came
    ++pCur;
    return true;
}

bool HtmlReader::ReadAttributes(Element* element, int tagCode, bool* selfClosed)
{
    *selfClosed = false;
    for (;;) {
        SkipSpace();
        if (AtEnd())
            return false;
        wchar16 c = *pCur;
        if (c == '>') {
            ++pCur;
            return true;
        }
        // "/" must be directly followed by ">". Any other "/" in a start tag returns false.
        if (c == '/') {
            if (Peek(1) != '>')
                return false;
            pCur += 2;
            *selfClosed = true;
            return true;
        }
        const wchar16* name = pCur;
        while (!AtEnd() && !EndsName(*pCur))
            ++pCur;
        // An empty name ("=" straight away) is an attribute like any other
        // not in the table; a "<" there fails below as a malformed one.
        UPInt len = (UPInt)(pCur - name);
        SkipSpace();
        if (AtEnd())
            return false;
        if (*pCur != '=') {
            // A name without a value is dropped, and so is the word after it.
            while (!AtEnd() && IsAlnum(*pCur))
                ++pCur;
            if (AtEnd())
                return false;
            // After a dropped name, "/" or ">" ends the attributes on the next pass. Example: in
            // <p nowrap align="center">, "align" is taken as the word to drop, and its value is
            // read and ignored.
            if (*pCur == '/' || *pCur == '>')
                continue;
            // Anything else after a dropped name and its word, such as a quote or "<", makes the
            // tag malformed.
            if (*pCur != '=')
                return false;
            ++pCur;
            SkipSpace();
            std::vector<wchar16> ignored;
            if (!ReadQuotedValue(&ignored))
                return false;
            continue;
        }
        ++pCur;
        SkipSpace();
        std::vector<wchar16> value;
        if (!ReadQuotedValue(&value))
            return false;
        // An empty tag other than IMG, or a tag too deep to open a scope, has its attributes read
        // to find the tag's end but applied nowhere.
        if (element || tagCode == Tag_IMG) {
            const NameEntry* attr = Lookup(kAttrs, name, len);
            if (attr)
                ApplyAttribute(element, tagCode, attr->Code, value);
        }
    }
}

void HtmlReader::ApplyAttribute(Element* e, int tag, int attr, const std::vector<wchar16>& v)
{
    SInt32 n;
    UInt32 color;
    float f;
    if (tag == Tag_IMG) {
        // ReadImage pushes a record before reading the attributes. Each IMG attribute fills the
        // last record, and with no record it is dropped.
        GMvTextHTMLImageTagInfo* info = pImages && !pImages->IsEmpty() ? &pImages->Back() : nullptr;
        if (!info)
            return;
        switch (attr) {
        case Attr_SRC: info->Url = GString(); info->Url.AppendString(v.data(), (SPInt)v.size()); break;
        case Attr_ID: info->Id = GString(); info->Id.AppendString(v.data(), (SPInt)v.size()); break;
        // Width and height must not be negative. VSPACE and HSPACE may be. Both are given in
        // pixels and stored in twips: WIDTH="32" gives 640.
        case Attr_WIDTH: if (ParseNonNegative(v, &n)) info->Width = PixelsToTwips(n); break;
        case Attr_HEIGHT: if (ParseNonNegative(v, &n)) info->Height = PixelsToTwips(n); break;
        case Attr_VSPACE: if (ParseInt(v, &n)) info->VSpace = PixelsToTwips(n); break;
        case Attr_HSPACE: if (ParseInt(v, &n)) info->HSpace = PixelsToTwips(n); break;
        // The value is matched against the attribute table, case-insensitively. Any value other
        // than baseline, left or right keeps the alignment already set.
        case Attr_ALIGN: {
            const NameEntry* a = Lookup(kAttrs, v.data(), v.size());
            if (a && a->Code == Attr_BASELINE) info->Alignment = GMvTextHTMLImageTagDesc::Align_Baseline;
            else if (a && a->Code == Attr_RIGHT) info->Alignment = GMvTextHTMLImageTagDesc::Align_Right;
            else if (a && a->Code == Attr_LEFT) info->Alignment = GMvTextHTMLImageTagDesc::Align_Left;
            break;
        }
        default: break;
        }
        return;
    }
    if (!e)
        return;
    GMvTextFormat& fmt = e->Format;
    GMvTextParagraphFormat& para = e->ParaFormat;
    switch (tag) {
    case Tag_A:
        if (attr == Attr_HREF)
            fmt.SetUrl(v.data(), (SPInt)v.size());
        break;
    case Tag_FONT:
        switch (attr) {
        // Only the low 24 bits are kept: "#80FF0000" gives 0xFF0000.
        case Attr_COLOR: if (ParseHexColor(v, &color)) fmt.SetColor(color & 0xFFFFFF); break;
        // Only the low byte is taken: "#40" gives 0x40, and "#1FF" gives 0xFF.
        case Attr_ALPHA: if (ParseHexColor(v, &color)) fmt.SetAlpha((UByte)color); break;
        case Attr_FACE: fmt.SetFontList(v.data(), (SPInt)v.size()); break;
        case Attr_SIZE: if (ParseNonNegative(v, &n)) fmt.SetFontSize((float)n); break;
        // Fractions are allowed here, with "." or ",". SIZE takes whole numbers only, and a value
        // like "12.5" is ignored.
        case Attr_LETTERSPACING: if (ParseDecimal(v, &f)) fmt.SetLetterSpacing(f); break;
        // A non-negative number: 0 clears kerning, and any other number turns it on. Negative or
        // non-numeric values change nothing.
        case Attr_KERNING:
            if (ParseNonNegative(v, &n)) {
                if (n)
                    fmt.SetKerning(true);
                else
                    fmt.ClearKerning();
            }
            break;
        default: break;
        }
        break;
    case Tag_P:
        if (attr == Attr_ALIGN) {
            const NameEntry* a = Lookup(kAttrs, v.data(), v.size());
            if (a && a->Code == Attr_LEFT) para.SetAlignment(GMvTextParagraphFormat::Align_Left);
            else if (a && a->Code == Attr_RIGHT) para.SetAlignment(GMvTextParagraphFormat::Align_Right);
            else if (a && a->Code == Attr_CENTER) para.SetAlignment(GMvTextParagraphFormat::Align_Center);
            else if (a && a->Code == Attr_JUSTIFY) para.SetAlignment(GMvTextParagraphFormat::Align_Justify);
        } else if (attr == Attr_CLASS && pStyles) {
            MergeStyle(e, pStyles->GetStyle(GMvTextStyleManager::Style_Class, v.data(), v.size()), true);
        }
        break;
    case Tag_SPAN:
        // On SPAN, a CLASS style changes the text format only. On P, it changes the paragraph
        // format as well.
        if (attr == Attr_CLASS && pStyles)
            MergeStyle(e, pStyles->GetStyle(GMvTextStyleManager::Style_Class, v.data(), v.size()), false);
        break;
    case Tag_TEXTFORMAT:
        switch (attr) {
        // The three unsigned values clamp at 65535. INDENT and LEADING below are signed and clamp
        // to -32768 to 32767: "40000" gives 32767.
        case Attr_BLOCKINDENT: if (ParseNonNegative(v, &n)) para.SetBlockIndent((UInt16)(n > 65535 ? 65535 : n)); break;
        case Attr_LEFTMARGIN: if (ParseNonNegative(v, &n)) para.SetLeftMargin((UInt16)(n > 65535 ? 65535 : n)); break;
        case Attr_RIGHTMARGIN: if (ParseNonNegative(v, &n)) para.SetRightMargin((UInt16)(n > 65535 ? 65535 : n)); break;
        case Attr_INDENT: if (ParseInt(v, &n)) para.SetIndent((SInt16)(n > 32767 ? 32767 : n < -32768 ? -32768 : n)); break;
        case Attr_LEADING: if (ParseInt(v, &n)) para.SetLeading((SInt16)(n > 32767 ? 32767 : n < -32768 ? -32768 : n)); break;
        case Attr_TABSTOPS: {
            // One stop more than the commas before "]" (or the end), read
            // until a character that is neither a digit, white space, ","
            // nor "]": stops after that character keep position 0.
            UPInt i = (!v.empty() && v[0] == '[') ? 1 : 0;
            // Example: "[10, 20,30]" has two commas, so three stops: 10, 20 and 30. "[10,x,30]"
            // gives 10, 0, 0, because "x" stops the reading. An empty value gives one stop of 0.
            UPInt commas = 0;
            for (UPInt k = i; k < v.size() && v[k] != ']'; ++k)
                commas += v[k] == ',';
            std::vector<UInt32> stops(commas + 1, 0);
            // A stop saturates at 0xFFFFFFFF once it reaches 429496729 before the next digit.
            // Digits after that keep it saturated.
            for (UPInt stop = 0; i < v.size(); ++i) {
                wchar16 c = v[i];
                if (c == ']')
                    break;
                if (c == ',')
                    ++stop;
                else if (IsDigit(c))
                    stops[stop] = stops[stop] >= 429496729u ? 0xFFFFFFFFu : stops[stop] * 10 + (UInt32)(c - '0');
                else if (!IsSpace(c))
                    break;
            }
            // Always called for a TABSTOPS attribute, so even a value with nothing readable
            // replaces the stops.
            para.SetTabStops(stops.data(), (UInt32)stops.size());
            break;
        }
        default: break;
        }
        break;
    default:
        break;
    }
}

void HtmlReader::ReadImage()
{
    // The record is pushed before the attributes are read, so ApplyAttribute can fill it. ParaId
    // comes from the last paragraph, which is created when there is none.
    if (pImages) {
        GMvTextHTMLImageTagInfo info;
        if (GMvTextParagraph* p = LastParagraph(true))
            info.ParaId = p->GetParagraphId();
        pImages->PushBack(info);
    }
    bool selfClosed;
    // Without an image array, the IMG's attributes are read only to find the tag's end. No
    // character is appended for the image.
    if (!ReadAttributes(nullptr, pImages ? Tag_IMG : Tag_Unknown, &selfClosed)) {
        Stopped = true;
        return;
    }
    if (!pImages)
        return;
    GMvTextHTMLImageTagInfo& info = pImages->Back();
    // The description is built from the parsed record and stored back in it, so the array's record
    // and the appended character share one description.
    GPtr<GMvTextHTMLImageTagDesc> desc = GPtr<GMvTextHTMLImageTagDesc>::Adopt(new GMvTextHTMLImageTagDesc());
    desc->ScreenWidth = (UInt32)info.Width;
    desc->ScreenHeight = (UInt32)info.Height;
    desc->VSpace = info.VSpace;
    desc->HSpace = info.HSpace;
    desc->Url = info.Url;
    desc->Id = info.Id;
    desc->Alignment = info.Alignment;
    info.ImageDesc = desc;

    // The image character's format holds only the image and, when the innermost format has one,
    // its URL. So an image inside A stays a link.
    GMvTextFormat imageFormat;
    imageFormat.SetImageDesc(desc);
    if (CurrentFormat().HasUrl())
        imageFormat.SetUrl(CurrentFormat().GetUrl());
    // A single space stands for the image in the text.
    const wchar16 space = ' ';
    pText->AppendText(&space, 1, true, &imageFormat, &CurrentParaFormat());

    // What is appended with the defaults (a break, a tab) takes the format
    // of the element the image stands in, while that element is open.
    CurrentFormat().SetImageDesc(nullptr);
    // Breaks and tabs appended while this element stays innermost take its format without the
    // image. RestoreDefaultAfterImage moves the default on when elements are popped.
    pText->SetDefaultTextFormat(CurrentFormat());
    DefaultFromImage = true;
}

void HtmlReader::Finish()
{
    // Elements still open at the end leave their formats as the defaults, so text appended later
    // continues inside them.
    if (Stack.empty()) {
        pText->SetDefaultTextFormat(Initial);
        pText->SetDefaultParagraphFormat(InitialPara);
    } else {
        pText->SetDefaultTextFormat(Stack.back().Format);
        pText->SetDefaultParagraphFormat(Stack.back().ParaFormat);
    }
    // The text ends with a terminator in the default text format.
    pText->EnsureTerminator(pText->GetDefaultTextFormat());
    GMvTextParagraph* last = pText->GetLastParagraph();
    if (last && last->GetLength() == 0) {
        // Walks back from the last paragraph. Each one with at most one character takes LastUsed
        // from position 0 with length -1, up to the first paragraph longer than that.
        for (UPInt i = pText->GetParagraphCount(); i-- > 0;) {
            GMvTextParagraph* p = pText->GetParagraph(i);
            if (p->GetLength() > 1)
                break;
            p->ApplyTextFormat(LastUsed, 0, -1);
        }
    }
}

} // namespace

bool GMvStyledText::ParseHtml(const wchar16* html, UPInt length, GMvTextHTMLImageTagInfoArray* images,
                              bool multiline, bool condenseWhite, const GMvTextStyleManager* styles)
{
    // Null input changes nothing. Both overloads return true whatever was read, even when an error
    // ended the reading early.
    if (!html)
        return true;
    HtmlReader reader(this, html, length, images, multiline, condenseWhite, styles);
    reader.Read();
    return true;
}

bool GMvStyledText::ParseHtml(const char* utf8, UPInt byteLength, GMvTextHTMLImageTagInfoArray* images,
                              bool multiline, bool condenseWhite, const GMvTextStyleManager* styles)
{
    if (!utf8)
        return true;
    garray<wchar16> wide;
    // If the UTF-8 cannot be decoded, nothing is parsed and true is still returned.
    if (!GMv_DecodeUtf8Text(&wide, utf8, (SPInt)byteLength))
        return true;
    // The length passed leaves out the last element of the decoded array.
    return ParseHtml(wide.GetDataPtr(), wide.GetSize() - 1, images, multiline, condenseWhite, styles);
}
