// Editing a document view through the editor kit: keys through the default
// key map, typing, the selection by keyboard and mouse, the clipboard, the
// maximal length and the input filter, composition, and the view's queries
// that the kit stands on. The fixed test font makes every character 200
// twips wide and every line 400 twips high; the text rectangle starts 40
// twips into the view.
#include "Gmv/Text/GMvTextClipboard.h"
#include "Gmv/Text/GMvTextCompositionString.h"
#include "Gmv/Text/GMvTextEditorKit.h"
#include "Gmv/Text/GMvTextKeyMap.h"
#include "Gmv/Text/GMvTextDisplay.h"
#include "TextFieldFixture.h"
#include "TextRenderFakes.h"
#include "TextTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TextTest;

namespace {

enum Key { Backspace = 8, Enter = 13, Shift = 16, PageUp = 33, PageDown = 34, End = 35, Home = 36, Left = 37,
           Up = 38, Right = 39, Down = 40, Insert = 45, Delete = 46, KeyA = 65, KeyC = 67, KeyV = 86, KeyX = 88 };
enum Mods { None = 0, S = GMvTextKeyMap::SpecKey_Shift, C = GMvTextKeyMap::SpecKey_Ctrl };

// Counts the editor's changes and refuses digits, as a restricted field does.
class EditListener : public GMvTextDocView::DocumentListener
{
public:
    void OnEditorChanged(GMvTextDocView*) override { ++Changes; }
    UPInt FilterInput(wchar16* text, UPInt length) override
    {
        if (!NoDigits)
            return length;
        UPInt out = 0;
        for (UPInt i = 0; i < length; ++i)
            if (text[i] < '0' || text[i] > '9')
                text[out++] = text[i];
        return out;
    }
    int Changes = 0;
    bool NoDigits = false;
};

struct Editor : Field
{
    GPtr<GMvTextEditorKit> Kit;
    GPtr<GMvTextKeyMap> Keys = GPtr<GMvTextKeyMap>::Adopt((new GMvTextKeyMap())->InitWindowsKeyMap());
    GPtr<GMvTextClipboard> Clipboard = GPtr<GMvTextClipboard>::Adopt(new GMvTextClipboard());
    EditListener Listener;

    explicit Editor(const char* text, float width = 4000, float height = 4000) : Field(width, height)
    {
        View->SetListener(&Listener);
        View->SetText(text);
        Kit = GPtr<GMvTextEditorKit>::Adopt(new GMvTextEditorKit(View));
        Kit->SetKeyMap(Keys);
        Kit->SetClipboard(Clipboard);
        Kit->SetSelectable(true);
        View->SetEditorKit(Kit);
        Kit->SetCursorPos(0);
    }
    ~Editor() { View->SetListener(nullptr); }

    std::string Text() { return TextTest::Text(*View->GetDocument()); }
    void Press(unsigned key, unsigned mods = None) { Kit->OnKeyDown(key, mods); }
    void Release(unsigned key, unsigned mods = None) { Kit->OnKeyUp(key, mods); }
    void Type(const char* s)
    {
        for (; *s; ++s)
            Kit->OnChar((UInt32)(unsigned char)*s);
    }
    // Selection as "begin-end" and the cursor.
    std::string State()
    {
        return std::to_string(View->GetBeginSelection()) + "-" + std::to_string(View->GetEndSelection()) + " @" +
               std::to_string(Kit->GetCursorPos());
    }
    // A point in the view's space at a character cell (column, line).
    float X(float column) { return 40 + column * 200; }
    float Y(float line) { return 40 + line * 400 + 200; }
};

TEST(GMvTextKeyMap, DefaultBindingsResolveModifiers)
{
    GPtr<GMvTextKeyMap> keys = GPtr<GMvTextKeyMap>::Adopt((new GMvTextKeyMap())->InitWindowsKeyMap());
    struct Case { const char* what; int key; unsigned mods; int event; int action; } cases[] = {
        {"Ctrl+Shift+Insert pastes", Insert, C | S, 0, GMvTextKeyMap::KA_Paste},
        {"Ctrl+Insert copies", Insert, C, 0, GMvTextKeyMap::KA_Copy},
        {"Shift+Delete cuts", Delete, S, 0, GMvTextKeyMap::KA_Cut},
        {"Delete deletes", Delete, None, 0, GMvTextKeyMap::KA_Delete},
        {"Ctrl+Page Up goes to the first visible line", PageUp, C, 0, GMvTextKeyMap::KA_PageHome},
        {"Page Up", PageUp, None, 0, GMvTextKeyMap::KA_PageUp},
        {"Shift up ends keyboard selection", Shift, None, 1, GMvTextKeyMap::KA_ShiftReleased},
        {"Insert alone is unbound", Insert, None, 0, GMvTextKeyMap::KA_None},
        {"a key up of Delete is unbound", Delete, None, 1, GMvTextKeyMap::KA_None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GMvTextKeyMap::KeyMapEntry* e = keys->Find(c.key, c.mods, c.event);
        EXPECT_EQ(e ? e->Action : GMvTextKeyMap::KA_None, c.action);
    }
}

TEST(GMvTextEditorKit, TypingAndDeleting)
{
    Editor e("");
    e.Type("abc");
    EXPECT_EQ(e.Text(), "abc");
    EXPECT_EQ(e.State(), "3-3 @3");
    e.Kit->OnChar(7);  // control characters are not typed
    EXPECT_EQ(e.Text(), "abc");
    e.Press(Left);
    e.Press(Backspace);
    EXPECT_EQ(e.Text(), "ac");
    EXPECT_EQ(e.Kit->GetCursorPos(), 1u);
    e.Press(Delete);
    EXPECT_EQ(e.Text(), "a");
    e.Press(Delete);  // at the end: nothing
    EXPECT_EQ(e.Text(), "a");
    e.Press(Home);
    e.Press(Backspace);  // at 0: nothing
    EXPECT_EQ(e.Text(), "a");
    e.Kit->SetOverwriteMode(true);
    e.Type("xy");
    EXPECT_EQ(e.Text(), "xy");
    EXPECT_GE(e.Listener.Changes, 5);
}

TEST(GMvTextEditorKit, EnterOnlyInMultilineFields)
{
    Editor e("ab");
    e.Press(End);
    e.View->SetMultiline(false);
    e.Press(Enter);
    EXPECT_EQ(e.Text(), "ab");
    e.View->SetMultiline(true);
    e.Press(Enter);
    e.Type("c");
    EXPECT_EQ(Paragraphs(*e.View->GetDocument()), (std::vector<std::string>{"ab|", "c"}));
}

TEST(GMvTextEditorKit, CursorMovesAndShiftSelection)
{
    Editor e("abcdef\nghij\nkl");
    struct Step { const char* what; unsigned key; unsigned mods; const char* state; } steps[] = {
        {"left at 0 stays", Left, None, "0-0 @0"},
        {"right", Right, None, "1-1 @1"},
        {"end of the first line stops before its break", End, None, "6-6 @6"},
        {"down keeps the column within the shorter line", Down, None, "11-11 @11"},
        {"down again goes to the last line", Down, None, "14-14 @14"},
        {"down on the last line goes to the end", Down, None, "14-14 @14"},
        {"up returns to the column of the first vertical move", Up, None, "11-11 @11"},
        {"home", Home, None, "7-7 @7"},
        {"ctrl+home", Home, C, "0-0 @0"},
        {"ctrl+end", End, C, "14-14 @14"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        e.Press(s.key, s.mods);
        EXPECT_EQ(e.State(), s.state);
    }
    // Shift extends from the anchor; an arrow without Shift collapses to the side.
    e.Press(Home, C);
    e.Press(Shift);
    e.Press(Right, S);
    e.Press(Right, S);
    e.Press(Down, S);
    EXPECT_EQ(e.State(), "0-9 @9");
    e.Release(Shift);
    e.Press(Left);
    EXPECT_EQ(e.State(), "0-0 @0");
    e.Press(Right, C);  // unbound: nothing
    e.Press(KeyA, C);
    EXPECT_EQ(e.State(), "0-14 @14");
    e.Press(Right);
    EXPECT_EQ(e.State(), "14-14 @14");
}

TEST(GMvTextEditorKit, MouseSelectsAndShiftClickExtends)
{
    Editor e("abcdef\nghij");
    // Just past the middle of 'b' puts the cursor after it, just before it before it.
    e.Kit->OnMouseDown(e.X(1.55f), e.Y(0), 1);
    EXPECT_EQ(e.State(), "2-2 @2");
    e.Kit->OnMouseUp(e.X(1.55f), e.Y(0), 0);
    e.Kit->OnMouseDown(e.X(1.45f), e.Y(0), 1);
    EXPECT_EQ(e.State(), "1-1 @1");
    e.Kit->OnMouseMove(e.X(2), e.Y(1));
    EXPECT_EQ(e.State(), "1-9 @9");
    e.Kit->OnMouseUp(e.X(2), e.Y(1), 0);
    e.Kit->OnMouseMove(e.X(0), e.Y(0));  // no button: no selecting
    EXPECT_EQ(e.State(), "1-9 @9");
    // Right of a line's end gives the position before its break.
    e.Kit->OnMouseDown(e.X(30), e.Y(0), 1);
    e.Kit->OnMouseUp(e.X(30), e.Y(0), 0);
    EXPECT_EQ(e.State(), "6-6 @6");
    // Shift held: the click extends the selection from its anchor.
    e.Press(Shift);
    e.Kit->OnMouseDown(e.X(3), e.Y(1), 1);
    e.Kit->OnMouseUp(e.X(3), e.Y(1), 0);
    EXPECT_EQ(e.State(), "6-10 @10");
}

TEST(GMvTextEditorKit, ClipboardCopyCutPaste)
{
    Editor e("hello world");
    e.Kit->SetSelection(0, 5);
    e.Press(KeyC, C);
    EXPECT_EQ(Utf8(e.Clipboard->GetText(), e.Clipboard->GetTextLength()), "hello");
    e.Press(End, C);
    e.Press(Insert, C | S);  // Ctrl+Shift+Insert pastes
    EXPECT_EQ(e.Text(), "hello worldhello");
    e.Kit->SetSelection(5, 11);
    e.Press(KeyX, C);
    EXPECT_EQ(e.Text(), "hellohello");
    EXPECT_EQ(Utf8(e.Clipboard->GetText(), e.Clipboard->GetTextLength()), " world");
    // A read-only selectable field copies on cut and does not paste.
    e.Kit->SetReadOnly(true);
    e.Kit->SetSelection(0, 4);
    e.Press(Delete, S);
    EXPECT_EQ(e.Text(), "hellohello");
    EXPECT_EQ(Utf8(e.Clipboard->GetText(), e.Clipboard->GetTextLength()), "hell");
    e.Press(KeyV, C);
    EXPECT_EQ(e.Text(), "hellohello");
}

TEST(GMvTextEditorKit, PasswordFieldsKeepTheClipboard)
{
    Editor e("secret");
    e.View->SetPassword(true);
    e.Clipboard->SetText(u"kept");
    e.Kit->SetSelection(0, 3);
    e.Press(KeyC, C);
    EXPECT_EQ(Utf8(e.Clipboard->GetText(), e.Clipboard->GetTextLength()), "kept");
    e.Press(KeyX, C);  // cut still removes
    EXPECT_EQ(e.Text(), "ret");
    EXPECT_EQ(Utf8(e.Clipboard->GetText(), e.Clipboard->GetTextLength()), "kept");
}

TEST(GMvTextEditorKit, RichPasteKeepsFormatsAndFallsBackToPlainText)
{
    Editor e("ab");
    e.Kit->SetUseRichClipboard(true);
    e.Clipboard->SetText(u"xy");  // plain only
    e.Press(End, C);
    e.Press(KeyV, C);
    EXPECT_EQ(e.Text(), "abxy");

    GMvTextFormat red;
    red.SetColor32(0xFFFF0000);
    e.View->SetTextFormat(red, 0, 1);
    e.Kit->SetSelection(0, 1);
    e.Press(KeyC, C);
    ASSERT_TRUE(e.Clipboard->ContainsRichText());
    e.Press(End, C);
    e.Press(KeyV, C);
    EXPECT_EQ(e.Text(), "abxya");
    EXPECT_EQ(FormatAt(*e.View->GetDocument(), 4)->GetColor32(), 0xFFFF0000u);
}

TEST(GMvTextEditorKit, MaxLengthAndFilterHoldForTypingAndPaste)
{
    Editor e("abcd");
    e.View->SetMaxLength(5);
    e.Press(End, C);
    e.Type("xyz");
    EXPECT_EQ(e.Text(), "abcdx");
    EXPECT_EQ(e.Kit->GetCursorPos(), 5u);

    // Pasting ten characters with room for three inserts the first three.
    e.View->SetMaxLength(8);
    e.Kit->SetSelection(0, 0);
    e.Clipboard->SetText(u"0123456789");
    e.Press(KeyV, C);
    EXPECT_EQ(e.Text(), "012abcdx");
    // The filter takes digits out of typed and pasted text alike.
    e.Listener.NoDigits = true;
    e.View->SetMaxLength(0);
    e.Clipboard->SetText(u"1a2b");
    e.Press(End, C);
    e.Press(KeyV, C);
    e.Type("9c");
    EXPECT_EQ(e.Text(), "012abcdxabc");
}

TEST(GMvTextEditorKit, ScriptEditsKeepCursorAndSelectionInsideTheText)
{
    Editor e("abcdefgh");
    e.Kit->SetSelection(2, 8);
    // A script shortens the text behind the kit's back.
    e.View->GetDocument()->Remove(3, 5);
    EXPECT_EQ(e.Text(), "abc");
    e.Press(Right);  // collapses the selection, now 2..3, to its end
    EXPECT_EQ(e.State(), "3-3 @3");
    e.Type("z");
    EXPECT_EQ(e.Text(), "abcz");
    // A replaced text keeps the cursor, pulled back to its new end (not
    // put at the start): one step left from there.
    e.View->SetText("new");
    e.Press(Left);
    EXPECT_EQ(e.State(), "2-2 @2");
}

TEST(GMvTextEditorKit, ClipboardInputIsBoundedAndCleaned)
{
    GPtr<GMvTextClipboard> clip = GPtr<GMvTextClipboard>::Adopt(new GMvTextClipboard());
    const char16_t dirty[] = {'a', 0x1, 'b', 0x1B, '\t', 'c', 0};
    clip->SetText((const wchar16*)dirty);
    EXPECT_EQ(Utf8(clip->GetText(), clip->GetTextLength()), "ab\tc");
    std::u16string huge(GMvTextClipboard::MaxTextLength + 10, u'x');
    huge[GMvTextClipboard::MaxTextLength - 1] = 0xD83D;  // a pair across the bound stays out whole
    huge[GMvTextClipboard::MaxTextLength] = 0xDE00;
    clip->SetText((const wchar16*)huge.c_str(), (SPInt)huge.size());
    EXPECT_EQ(clip->GetTextLength(), GMvTextClipboard::MaxTextLength - 1);
}

TEST(GMvTextEditorKit, CompositionPositionsAndClauses)
{
    Editor e("abcdef");
    GMvTextCompositionString* comp = e.Kit->CreateCompositionString();
    ASSERT_TRUE(comp);
    comp->SetPosition(5);
    comp->SetText(u"xyz");
    EXPECT_EQ(e.Kit->DocPosToDisplayPos(6), 9u);
    EXPECT_EQ(e.Kit->DocPosToDisplayPos(5), 5u);
    // Shown inside the line without being part of the text: 'f' moves three
    // cells right, while the line and the text keep their positions.
    GRectF f;
    ASSERT_TRUE(e.View->GetCharBoundaries(&f, 5));
    EXPECT_EQ(f.Left, 40 + 8 * 200);
    EXPECT_EQ(e.View->GetLineLength(0), 6);
    EXPECT_EQ(e.Text(), "abcdef");
    GRectF caret;
    ASSERT_TRUE(e.Kit->CalcCharRect(5 + 2, &caret));  // inside the composition
    EXPECT_EQ(caret.Left, 7 * 200);
    for (int i = 0; i < 12; ++i)
        comp->HighlightClause(0, 1, 1);
    EXPECT_EQ(comp->GetClauseCount(), 10u);  // the eleventh and later are ignored
    e.Kit->ReleaseCompositionString();
    EXPECT_EQ(e.Kit->GetCompositionString(), nullptr);
    ASSERT_TRUE(e.View->GetCharBoundaries(&f, 5));
    EXPECT_EQ(f.Left, 40 + 5 * 200) << "laid out again without it";
    EXPECT_EQ(e.View->GetHighlighter()->GetCount(), 1u);  // only the selection is left
}

TEST(GMvTextDocView, QueriesAtPointsAndCharacters)
{
    Field f(4000);
    f.View->SetText("abc\ndefgh");
    // Points are from the view's corner: the text starts 40 twips in.
    EXPECT_EQ(f.View->GetCharIndexAtPoint(40 + 250, 40 + 100), 1);
    EXPECT_EQ(f.View->GetCharIndexAtPoint(40 + 2000, 40 + 100), -1);  // right of the line
    EXPECT_EQ(f.View->GetCursorPosAtPoint(40 + 2000, 40 + 100), 3);    // before the break
    // The break is a glyph like the others (half a character wide): past
    // its middle counts it; the end of the text stays the last position.
    EXPECT_EQ(f.View->GetCursorPosAtPoint(40 + 600 + 40, 40 + 100), 3);
    EXPECT_EQ(f.View->GetCursorPosAtPoint(40 + 600 + 60, 40 + 100), 4);
    EXPECT_EQ(f.View->GetCursorPosAtPoint(40 + 1000 + 60, 40 + 500), 9);
    EXPECT_EQ(f.View->GetCursorPosAtPoint(40 + 101, 40 + 5000), 5);    // below: the last line
    EXPECT_EQ(f.View->GetLineIndexAtPoint(0, 40 + 500), 1);
    EXPECT_EQ(f.View->GetLineIndexOfChar(5), 1);
    EXPECT_EQ(f.View->GetLineOffset(1), 4);
    EXPECT_EQ(f.View->GetLineLength(1), 5);
    EXPECT_EQ(f.View->GetLineOffset(5), -1);
    UPInt n = 0;
    const wchar16* t = f.View->GetLineText(1, &n);
    ASSERT_TRUE(t);
    EXPECT_EQ(Utf8(t, n), "defgh");
    GRectF r;
    ASSERT_TRUE(f.View->GetCharBoundaries(&r, 5));
    EXPECT_EQ(r, GRectF(40 + 200, 40 + 400, 40 + 400, 40 + 800));
    EXPECT_FALSE(f.View->GetCharBoundaries(&r, 3));   // the paragraph's break
    EXPECT_FALSE(f.View->GetCharBoundaries(&r, 9));   // past the end
    EXPECT_TRUE(f.View->GetExactCharBoundaries(&r, 9));  // the end is accepted
    GMvTextDocView::LineMetrics m;
    ASSERT_TRUE(f.View->GetLineMetrics(0, &m));
    EXPECT_EQ(m.Ascent, 300);
    EXPECT_EQ(m.Descent, 100);
}

TEST(GMvTextDocView, EditCommandsAndMaxLength)
{
    Field f(4000);
    f.View->SetText("hello");
    f.View->SetMaxLength(5);
    GMvTextDocView::EditParams p;
    p.Pos = 5;
    p.Char = 'x';
    EXPECT_EQ(f.View->EditCommand(GMvTextDocView::Edit_InsertChar, p), 0u);
    p.Pos = 0;
    p.End = 2;
    p.Text = u"0123456789";
    EXPECT_EQ(f.View->EditCommand(GMvTextDocView::Edit_ReplaceWithText, p), 2u);
    EXPECT_EQ(Text(*f.View->GetDocument()), "01llo");

    // Backspace at a bulleted paragraph's start takes the bullet off first.
    f.View->SetMaxLength(0);
    f.View->SetText("ab\ncd");
    GMvTextParagraphFormat bullet;
    bullet.SetBullet(true);
    f.View->SetParagraphFormat(bullet, 3, 5);
    p = GMvTextDocView::EditParams();
    p.Pos = 3;
    EXPECT_EQ(f.View->EditCommand(GMvTextDocView::Edit_Backspace, p), 0u);
    EXPECT_EQ(f.View->GetDocument()->GetParagraphCount(), 2u);
    EXPECT_EQ(f.View->EditCommand(GMvTextDocView::Edit_Backspace, p), 1u);
    EXPECT_EQ(Text(*f.View->GetDocument()), "abcd");
}

TEST(GMvTextEditorKit, CaretFollowsTheCursorAndScrollsIntoView)
{
    // A single line 1000 twips wide: five characters fit.
    Editor e("abcdefghij", 1000, 400);
    e.View->SetMultiline(false);
    e.Kit->OnSetFocus();
    GRectF r;
    ASSERT_TRUE(e.Kit->CalcCharRect(3, &r));
    EXPECT_EQ(r, GRectF(600, 0, 800, 400));
    // Past the right edge: scrolled by the overshoot plus 60 pixels, held by
    // the character before the cursor.
    e.Kit->SetCursorPos(7);
    EXPECT_EQ(e.View->GetHScrollOffset(), 1200u);
    e.Press(Home);
    EXPECT_EQ(e.View->GetHScrollOffset(), 0u);
    // With word wrap nothing scrolls to the right.
    Editor w("abcdefghij", 1000, 4000);
    w.View->SetWordWrap(true);
    w.Kit->SetCursorPos(7);
    EXPECT_EQ(w.View->GetHScrollOffset(), 0u);
}

}  // namespace

namespace {

// Records every solid quad drawn: its colour and its corners in pixels.
class QuadRenderer : public TextTest::FakeRenderer
{
public:
    struct Quad
    {
        UInt32 Color;
        GRectF Pixels;
    };
    void SetVertexData(const void* vertices, int count, VertexFormat format, CachedData*) override
    {
        Vertices.clear();
        if (vertices && format == Vertex_XY16i)
            Vertices.assign((const SInt16*)vertices, (const SInt16*)vertices + 2 * count);
    }
    void DrawIndexedTriangles(int, int, int, int, int count) override
    {
        if (Vertices.size() != 8 || count != 2)
            return;
        GMatrix2D m = Viewport;
        m.Prepend(Matrix);
        const GPointF a = m.Transform(GPointF(Vertices[0], Vertices[1]));
        const GPointF b = m.Transform(GPointF(Vertices[6], Vertices[7]));
        Quads.push_back({FillColors.empty() ? 0 : FillColors.back(), GRectF(a.x, a.y, b.x, b.y)});
    }
    GMatrix2D Viewport;
    std::vector<SInt16> Vertices;
    std::vector<Quad> Quads;
};

}  // namespace

TEST(GMvTextEditorKit, TheCaretOfACompositionIsClampedByTheCompositionsLine)
{
    // "abcdefgh" wraps into "abcde" and "fgh"; the kit's cursor is on line 0
    // while a composition placed after "g" shows its cursor on line 1, which
    // reaches below the view.
    struct Case { float height; bool drawn; } cases[] = {
        {600, false},  // line 1 ends 200 twips below: not visible, the caret not drawn
        {785, true},   // within the 20-twip allowance: visible, the caret clamped to the view
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        Editor e("abcdefgh", 1000, c.height);
        e.View->SetWordWrap(true);
        e.Kit->OnSetFocus();
        e.Kit->SetCursorPos(0, false);
        GMvTextCompositionString* comp = e.Kit->CreateCompositionString();
        ASSERT_TRUE(comp);
        comp->SetPosition(7);
        comp->SetText(u"x");
        comp->SetCursorPos(1);
        e.View->SetVScrollOffset(0);
        ASSERT_EQ(e.LineTexts().size(), 2u);
        ASSERT_EQ(e.View->GetLineBuffer().GetFirstVisibleLine(), 0u);
        QuadRenderer r;
        r.Viewport = GMatrix2D::Scaling(1.0f / 20, 1.0f / 20);
        GMvTextDisplayEnv env;
        env.pRenderer = &r;
        env.ViewportMatrix = r.Viewport;
        // The first display computes the caret, the second takes it from the cache.
        for (int display = 0; display < 2; ++display) {
            SCOPED_TRACE(display);
            r.Quads.clear();
            e.Kit->ShowCaret(true, false);
            e.Kit->DrawCursor(env, GMatrix2D(), GCxform());
            ASSERT_EQ(r.Quads.size(), c.drawn ? 1u : 0u);
            if (c.drawn) {
                EXPECT_FLOAT_EQ(r.Quads[0].Pixels.Top, (40 + 400) / 20.0f);
                EXPECT_FLOAT_EQ(r.Quads[0].Pixels.Bottom, (40 + c.height) / 20.0f);
            }
        }
    }
}

TEST(GMvTextEditorKit, SelectionAndCaretAreDrawnWhereTheTextIs)
{
    Editor e("abcdef");
    e.Kit->OnSetFocus();
    QuadRenderer r;
    r.Viewport = GMatrix2D::Scaling(1.0f / 20, 1.0f / 20);  // twips to pixels
    GMvTextDisplayEnv env;
    env.pRenderer = &r;
    env.ViewportMatrix = r.Viewport;
    const GMatrix2D at(1, 0, 7, 0, 1, 0);  // the field a third of a pixel off the grid
    const GCxform none;

    // Selection 1..3 with the cursor inside it, at 2.
    e.View->SetSelection(1, 3);
    e.Kit->SetCursorPos(2, false);
    e.View->SetSelection(1, 3);
    e.View->DrawHighlightBackground(env, at, none);
    ASSERT_EQ(r.Quads.size(), 1u);
    EXPECT_EQ(r.Quads[0].Color, 0xFF000000u);
    EXPECT_FLOAT_EQ(r.Quads[0].Pixels.Left, (7 + 40 + 200) / 20.0f);
    EXPECT_FLOAT_EQ(r.Quads[0].Pixels.Right, (7 + 40 + 600) / 20.0f);
    EXPECT_FLOAT_EQ(r.Quads[0].Pixels.Top, 40 / 20.0f);
    EXPECT_FLOAT_EQ(r.Quads[0].Pixels.Bottom, 440 / 20.0f);

    // The selected glyphs are drawn in the selection's text colour.
    std::vector<UInt32> colors;
    e.View->UpdateHighlightsForComposition();
    const GMvTextLineBuffer& lines = e.View->GetLineBuffer();
    for (GMvTextLineBuffer::GlyphIterator it(*lines.GetLine(0), lines.GetHighlighter()); !it.IsFinished(); ++it)
        colors.push_back(it.GetColor());
    ASSERT_GE(colors.size(), 4u);
    EXPECT_EQ(colors[0], 0xFF000000u);
    EXPECT_EQ(colors[1], 0xFFFFFFFFu);
    EXPECT_EQ(colors[2], 0xFFFFFFFFu);
    EXPECT_EQ(colors[3], 0xFF000000u);

    // The caret: one whole pixel wide at the nearest pixel to its edge, in
    // the selection's text colour because it stands inside the selection.
    r.Quads.clear();
    e.Kit->DrawCursor(env, at, none);
    ASSERT_EQ(r.Quads.size(), 1u);
    EXPECT_EQ(r.Quads[0].Color, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(r.Quads[0].Pixels.Left, std::floor((7 + 40 + 400) / 20.0f + 0.5f));
    EXPECT_FLOAT_EQ(r.Quads[0].Pixels.Right - r.Quads[0].Pixels.Left, 1.0f);

    // Blinking off, wide-cursor mode and a read-only field draw no caret.
    r.Quads.clear();
    e.Kit->Advance(0.6f);
    e.Kit->DrawCursor(env, at, none);
    EXPECT_TRUE(r.Quads.empty());
    e.Kit->ShowCaret(true, false);
    e.Kit->SetWideCursor(true);
    e.Kit->DrawCursor(env, at, none);
    EXPECT_TRUE(r.Quads.empty());
    // The block over the character at the cursor instead.
    e.Kit->UpdateWideCursor();
    e.View->SetSelection(2, 2);
    e.View->DrawHighlightBackground(env, at, none);
    ASSERT_EQ(r.Quads.size(), 1u);
    EXPECT_FLOAT_EQ(r.Quads[0].Pixels.Left, (7 + 40 + 400) / 20.0f);
    EXPECT_FLOAT_EQ(r.Quads[0].Pixels.Right, (7 + 40 + 600) / 20.0f);
}

TEST(GMvTextDocView, ASelectionOverAParagraphsEndCoversItsBreak)
{
    Editor e("ab\ncd");
    QuadRenderer r;
    GMvTextDisplayEnv env;
    env.pRenderer = &r;
    e.View->SetSelection(1, 4);
    e.View->DrawHighlightBackground(env, GMatrix2D(), GCxform());
    ASSERT_EQ(r.Quads.size(), 2u);
    // b and the break (half a character wide) on the first line, c on the second.
    EXPECT_FLOAT_EQ(r.Quads[0].Pixels.Left, 40 + 200);
    EXPECT_FLOAT_EQ(r.Quads[0].Pixels.Right, 40 + 500);
    EXPECT_FLOAT_EQ(r.Quads[1].Pixels.Left, 40);
    EXPECT_FLOAT_EQ(r.Quads[1].Pixels.Right, 40 + 200);
    EXPECT_FLOAT_EQ(r.Quads[1].Pixels.Top, 40 + 400);
}

TEST(GMvTextDocView, ImageSubstitutionsMatchTheLongestPrefixAndKeepTheFirst)
{
    Field f(4000);
    GPtr<GMvTextImageDesc> smile = GPtr<GMvTextImageDesc>::Adopt(new GMvTextImageDesc());
    GPtr<GMvTextImageDesc> wink = GPtr<GMvTextImageDesc>::Adopt(new GMvTextImageDesc());
    GPtr<GMvTextImageDesc> other = GPtr<GMvTextImageDesc>::Adopt(new GMvTextImageDesc());
    f.View->AddImageSubstitution(u":)", 2, smile);
    f.View->AddImageSubstitution(u";)", 2, wink);
    f.View->AddImageSubstitution(u":))", 3, wink);
    f.View->AddImageSubstitution(u":)", 2, other);  // the first stays
    f.View->AddImageSubstitution(u"0123456789abcdef", 16, other);  // too long
    EXPECT_EQ(f.View->GetImageSubstitutionCount(), 3u);
    struct Case { const char16_t* text; GMvTextImageDesc* image; UPInt matched; } cases[] = {
        {u":) hi", smile, 2}, {u":)) hi", wink, 3}, {u";)", wink, 2}, {u":", nullptr, 0}, {u"x:)", nullptr, 0}};
    for (const Case& c : cases) {
        UPInt matched = 99;
        const std::u16string text(c.text);
        EXPECT_EQ(f.View->FindImageSubstitution((const wchar16*)text.c_str(), text.size(), &matched), c.image)
            << Utf8((const wchar16*)c.text, text.size());
        EXPECT_EQ(matched, c.matched);
    }
    f.View->RemoveImageSubstitution(wink);
    EXPECT_EQ(f.View->GetImageSubstitutionCount(), 1u);
}
