// The methods of TextField.prototype that ask the field's laid-out text:
// characters and lines at points, the lines of characters, line offsets,
// lengths, metrics and text, character boundaries. Indices are numbers
// truncated toward zero, points are pixels; what does not exist answers -1,
// null, undefined or the empty string as each method says.
#include "Gmv/Player/Text/GASTextFieldMethods.h"

#include "Gmv/Kernel/GSaturate.h"
#include "Gmv/Player/Text/GMvEditTextCharacter.h"
#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASObject.h"
#include "Gmv/Script/GASGlobalContext.h"

#include <cmath>
#include <limits>
#include <string>

namespace {

// The index argument truncated toward zero, then -1 when that is negative
// or not a number: -0.5 is index 0.
SPInt QueryIndexArg(const GASFnCall& fn, int i)
{
    // Values past the int range saturate rather than wrap.
    const double v = GAS_TextIndexArg(fn, i);
    if (!(v >= 0))
        return -1;
    return (SPInt)GSaturateToInt(v);
}

// A flash.geom.Rectangle in pixels from a rectangle in twips.
void SetRectangle(const GASFnCall& fn, const GRectF& r)
{
    GASEnvironment* env = fn.Env;
    // Twips become pixels by dividing by 20: a rectangle 200 twips from the left and 100 wide
    // reads x 10 and width 5.
    const double values[4] = {r.Left / 20.0, r.Top / 20.0, r.Width() / 20.0, r.Height() / 20.0};
    // Pushed last to first, so values[0] (the left edge) is pushed last.
    for (int i = 3; i >= 0; --i)
        env->Push(GASValue(values[i]));
    GASObject* package = env->GetGC()->GetPackage(env->GetSC(), "flash.geom");
    GPtr<GASObject> rect =
        package ? env->OperatorNew(package, env->CreateConstString("Rectangle"), 4, env->GetTopIndex()) : nullptr;
    // The four arguments are dropped whether or not construction succeeded; a missing flash.geom
    // package or a failed construction answers null.
    env->Drop(4);
    if (rect)
        fn.Result->SetObject(rect);
    else
        fn.Result->SetNull();
}

template <bool Exact>
void TextFieldCharBoundaries(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = GAS_ThisTextField(fn);
    if (!field || fn.NArgs < 1)
        return;
    const SPInt index = QueryIndexArg(fn, 0);
    GRectF r;
    GMvTextDocView* doc = field->GetDocument();
    // Exact picks the view's exact-boundaries query. A negative index or a failed lookup answers
    // null instead of a rectangle.
    if (index < 0 || !(Exact ? doc->GetExactCharBoundaries(&r, (UPInt)index) : doc->GetCharBoundaries(&r, (UPInt)index))) {
        fn.Result->SetNull();
        return;
    }
    SetRectangle(fn, r);
}

template <bool Line>
void TextFieldIndexAtPoint(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = GAS_ThisTextField(fn);
    // Only the character query needs both coordinates; a missing one of the
    // line query is not a number, which finds no line.
    if (!field || (!Line && fn.NArgs < 2))
        return;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Pixel coordinates are scaled by 20 into twips. A missing, NaN or infinite coordinate skips
    // the lookup and answers -1.
    const double x = fn.NArgs > 0 ? fn.Arg(0).ToNumber(fn.Env) * 20 : nan;
    const double y = fn.NArgs > 1 ? fn.Arg(1).ToNumber(fn.Env) * 20 : nan;
    SPInt index = -1;
    if (std::isfinite(x) && std::isfinite(y)) {
        GMvTextDocView* doc = field->GetDocument();
        index = Line ? doc->GetLineIndexAtPoint((float)x, (float)y) : doc->GetCharIndexAtPoint((float)x, (float)y);
    }
    fn.Result->SetNumber((double)index);
}

void TextFieldGetFirstCharInParagraph(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = GAS_ThisTextField(fn);
    if (!field || fn.NArgs < 1)
        return;
    const SPInt index = QueryIndexArg(fn, 0);
    GMvStyledText* text = field->GetDocument()->GetDocument();
    UPInt offset = 0;
    // FindParagraph gives the index's offset within its paragraph, so the paragraph starts at
    // index - offset: index 7 at offset 3 answers 4. Indices at or past the text length answer -1.
    const SPInt paragraph = index < 0 || (UPInt)index >= text->GetLength() ? -1 : text->FindParagraph((UPInt)index, &offset);
    fn.Result->SetNumber(paragraph < 0 ? -1.0 : (double)((UPInt)index - offset));
}

void TextFieldGetLineIndexOfChar(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = GAS_ThisTextField(fn);
    if (!field || fn.NArgs < 1)
        return;
    const SPInt index = QueryIndexArg(fn, 0);
    // A negative or NaN index answers -1 without asking the view; other indices answer what the
    // view reports.
    fn.Result->SetNumber(index < 0 ? -1.0 : (double)field->GetDocument()->GetLineIndexOfChar((UPInt)index));
}

void TextFieldGetLineOffset(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = GAS_ThisTextField(fn);
    if (!field || fn.NArgs < 1)
        return;
    const SPInt line = QueryIndexArg(fn, 0);
    fn.Result->SetNumber(line < 0 ? -1.0 : (double)field->GetDocument()->GetLineOffset((UPInt)line));
}

void TextFieldGetLineLength(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = GAS_ThisTextField(fn);
    if (!field || fn.NArgs < 1)
        return;
    const SPInt line = QueryIndexArg(fn, 0);
    fn.Result->SetNumber(line < 0 ? -1.0 : (double)field->GetDocument()->GetLineLength((UPInt)line));
}

void TextFieldGetLineMetrics(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = GAS_ThisTextField(fn);
    if (!field || fn.NArgs < 1)
        return;
    const SPInt line = QueryIndexArg(fn, 0);
    GMvTextDocView::LineMetrics m;
    // A negative line, or one the view has no metrics for, answers undefined rather than an
    // object.
    if (line < 0 || !field->GetDocument()->GetLineMetrics((UPInt)line, &m))
        return;
    GASEnvironment* env = fn.Env;
    GPtr<GASObject> out = GPtr<GASObject>::Adopt(new GASObject(env));
    // Ascent, descent, width and height are read as unsigned before the division into pixels.
    // Leading and x keep their sign, so a leading of -40 twips reads -2.
    const struct { const char* Name; double Value; } members[] = {
        {"ascent", (UInt32)m.Ascent / 20.0}, {"descent", (UInt32)m.Descent / 20.0}, {"width", (UInt32)m.Width / 20.0},
        {"height", (UInt32)m.Height / 20.0}, {"leading", m.Leading / 20.0},       {"x", m.X / 20.0}};
    for (const auto& member : members)
        out->SetMember(env, env->CreateConstString(member.Name), GASValue(member.Value));
    fn.Result->SetObject(out);
}

void TextFieldGetLineText(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = GAS_ThisTextField(fn);
    if (!field || fn.NArgs < 1)
        return;
    const SPInt line = QueryIndexArg(fn, 0);
    // A negative line answers undefined, and a null line text from the view becomes the empty
    // string.
    if (line < 0)
        return;
    UPInt length = 0;
    const wchar16* text = field->GetDocument()->GetLineText((UPInt)line, &length);
    std::u16string wide(text ? text : u"", text ? length : 0);
    // Paragraphs end in a line feed inside; scripts see the field's end character.
    const wchar16 endChar = field->GetDocument()->GetDocument()->GetEndChar();
    // Every line feed in the line becomes the end character, not just a trailing one.
    for (wchar16& c : wide)
        if (c == u'\n')
            c = endChar;
    // The UTF-16 text passes through GString on its way into a script string.
    fn.Result->SetString(fn.Env->CreateString(GString(wide.c_str()).ToCStr()));
}

}  // namespace

void GAS_InstallTextFieldQueries(GASObject* proto, const GASStringContext* sc)
{
    // Both boundary queries share one template, and so do both point queries, chosen by the bool
    // argument.
    static const GASObject::NameFunction methods[] = {
        {"getCharBoundaries", TextFieldCharBoundaries<false>},
        {"getCharIndexAtPoint", TextFieldIndexAtPoint<false>},
        {"getExactCharBoundaries", TextFieldCharBoundaries<true>},
        {"getFirstCharInParagraph", TextFieldGetFirstCharInParagraph},
        {"getLineIndexAtPoint", TextFieldIndexAtPoint<true>},
        {"getLineIndexOfChar", TextFieldGetLineIndexOfChar},
        {"getLineOffset", TextFieldGetLineOffset},
        {"getLineMetrics", TextFieldGetLineMetrics},
        {"getLineText", TextFieldGetLineText},
        {"getLineLength", TextFieldGetLineLength},
        {nullptr, nullptr}};
    proto->InitFunctionMembers(sc, methods);
}
