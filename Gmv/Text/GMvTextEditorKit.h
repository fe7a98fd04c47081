// GMvTextEditorKit: the editing behaviour of an editable or selectable text
// field over its document view: the cursor and its blinking caret, the
// selection by mouse and keyboard, the editing keys through the key map,
// typed characters, the clipboard, keeping the cursor in view, the
// overwrite (wide) cursor an input method uses, and the composition string.
//
// The view owns the kit (one reference); the kit points back at the view
// without a reference and is told when the view goes. Positions are
// document positions; every entry point first brings the cursor and the
// selection back inside the text, so that edits made behind the kit's back
// (scripts, event handlers) never leave them past its end. A substituted
// image is one glyph in its line for all the characters it stands for; the
// cursor never stops inside them (SetCursorPos puts it before or after the
// image, by the direction of the move), so typing at the cursor does not
// split one. A selection a script sets, overwrite mode, Backspace and Delete
// still take single characters out of one, and the picture goes with them.
#pragma once

#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Kernel/GRect.h"
#include "Gmv/Text/GMvTextDocView.h"

class GCxform;
class GMatrix2D;
class GMvTextClipboard;
class GMvTextCompositionString;
class GMvTextKeyMap;
struct GMvTextDisplayEnv;

class GMvTextEditorKit : public GMvTextEditorKitBase
{
public:
    enum FlagBits : UInt16
    {
        Flag_ReadOnly = 0x0001,
        Flag_Selectable = 0x0002,
        Flag_UseRichClipboard = 0x0004,
        Flag_CaretPhase = 0x0008,
        Flag_Hold = 0x0010,
        Flag_MouseSelecting = 0x0020,
        Flag_KeyboardSelecting = 0x0040,
        Flag_Overwrite = 0x0080,
        Flag_WideCursor = 0x0100,
        Flag_Focused = 0x0400,
    };
    enum : UPInt { NoPos = ~(UPInt)0 };
    enum : SInt32 { WideCursorId = GMvTextHighlightRecord::WideCursorId };
    // Twips the view scrolls past the caret when it leaves the view sideways.
    enum : SInt32 { HScrollMargin = 1200, CaretWidth = 20 };

    explicit GMvTextEditorKit(GMvTextDocView* view);
    ~GMvTextEditorKit() override;
    // The view is going away.
    void DetachView() override;
    GMvTextDocView* GetDocView() const { return pView; }

    void SetClipboard(GMvTextClipboard* clipboard);
    void SetKeyMap(GMvTextKeyMap* keyMap);
    GMvTextClipboard* GetClipboard() const { return pClipboard; }
    GMvTextKeyMap* GetKeyMap() const { return pKeyMap; }

    // ---- flags
    UInt16 GetFlags() const { return Flags; }
    bool IsReadOnly() const override { return (Flags & Flag_ReadOnly) != 0; }
    bool IsSelectable() const { return (Flags & Flag_Selectable) != 0; }
    void SetReadOnly(bool on) { SetFlag(Flag_ReadOnly, on); }
    void SetSelectable(bool on) { SetFlag(Flag_Selectable, on); }
    void SetUseRichClipboard(bool on) { SetFlag(Flag_UseRichClipboard, on); }
    void SetOverwriteMode(bool on) { SetFlag(Flag_Overwrite, on); }
    void SetWideCursor(bool on) { SetFlag(Flag_WideCursor, on); }
    bool IsWideCursor() const { return (Flags & Flag_WideCursor) != 0; }
    bool IsMouseCaptured() const { return (Flags & Flag_MouseSelecting) != 0; }
    bool IsCaretPhaseOn() const { return (Flags & Flag_CaretPhase) != 0; }
    bool IsFocused() const { return (Flags & Flag_Focused) != 0; }

    // ---- cursor and selection
    UPInt GetCursorPos() const { return CursorPos; }
    void SetCursorPos(UPInt pos, bool updateSelection);
    void SetCursorPos(UPInt pos) { SetCursorPos(pos, IsSelectable()); }
    void SetSelection(UPInt begin, UPInt end);
    // Mask 0x2 or 0x100: the text was replaced; else it was edited.
    void OnDocumentChanged(UInt32 mask) override;
    // Brings the cursor and the selection back inside the text.
    void ValidatePositions();
    void ShowCaret(bool on, bool hold);

    // ---- events (coordinates: twips in the field's space)
    bool OnKeyDown(unsigned keyCode, unsigned modifiers);
    void OnKeyUp(unsigned keyCode, unsigned modifiers);
    bool OnChar(UInt32 ch);
    void OnMouseDown(float x, float y, unsigned buttons);
    void OnMouseMove(float x, float y);
    void OnMouseUp(float x, float y, unsigned buttons);
    void OnSetFocus();
    void OnKillFocus();
    void ApplySelectionColors();
    // Blinking, and scrolling while the mouse drags a selection out of the view.
    void Advance(float seconds);

    // ---- selection colours (focused and not)
    UInt32 ActiveSelectionBkColor = 0xFF000000u, ActiveSelectionTextColor = 0xFFFFFFFFu;
    UInt32 InactiveSelectionBkColor = 0xFF808080u, InactiveSelectionTextColor = 0xFFFFFFFFu;

    // ---- clipboard
    void CopyToClipboard(UPInt begin, UPInt end, bool rich);
    void CutToClipboard(UPInt begin, UPInt end, bool rich);
    // The new cursor position, or -1 when nothing was pasted.
    SPInt PasteFromClipboard(UPInt begin, UPInt end, bool rich);

    // ---- geometry and drawing (GMvTextEditorKitCaret.cpp)
    // The box of the character at pos in the text's coordinates.
    bool CalcCharRect(UPInt pos, GRectF* rect, UPInt* line = nullptr, UPInt* glyph = nullptr,
                      bool docPosOnly = false, int* alignment = nullptr);
    // The same box in the field's coordinates (scrolled).
    bool CalcCharRectInView(UPInt pos, GRectF* rect, UPInt* line = nullptr, UPInt* glyph = nullptr,
                            bool docPosOnly = false, int* alignment = nullptr);
    bool ScrollToPosition(UPInt pos, bool docPosOnly, bool wide);
    void UpdateWideCursor();
    void ClearWideCursor();
    void DrawCursor(const GMvTextDisplayEnv& env, const GMatrix2D& matrix, const GCxform& cxform);
    const GRectF& GetCaretRect() const { return CaretRect; }
    UInt32 GetCursorColor() const { return CursorColor; }
    void InvalidateCaret() { --CaretStamp; }

    // ---- composition (the input method)
    GMvTextCompositionString* CreateCompositionString();
    void ReleaseCompositionString();
    GMvTextCompositionString* GetCompositionString() const { return pComposition; }
    UPInt DocPosToDisplayPos(UPInt pos) const;
    UPInt GetCompositionPos() const override;
    UPInt GetCompositionLength() const override;
    const wchar16* GetCompositionText() const override;
    GMvTextFormat* GetCompositionFormat() const override;

private:
    void SetFlag(UInt16 bit, bool on) { Flags = on ? UInt16(Flags | bit) : UInt16(Flags & ~bit); }
    UPInt TextLength() const;
    GMvTextDocView::DocumentListener* Listener() const { return pView ? pView->GetListener() : nullptr; }
    void NotifyEditorChanged();
    // The position in a line nearest to an x in the field's coordinates.
    UPInt PosInLineNearX(UPInt line, float x);
    // The vertical moves: the line of the cursor, the x to keep, the target line.
    bool VerticalTarget(SPInt lineDelta, UPInt* out, float* rememberX);
    UPInt LineEndPos(UPInt line);
    // Remembers a mouse point (field coordinates) and answers the caret position at it, or -1.
    SPInt TakeMousePoint(float x, float y);
    // Removes or inserts through the view; answers the characters inserted.
    UPInt InsertOrReplace(UPInt b, UPInt e, const wchar16* text, UPInt length);

    GMvTextDocView* pView;  // the owner
    GPtr<GMvTextClipboard> pClipboard;
    GPtr<GMvTextKeyMap> pKeyMap;
    GPtr<GMvTextCompositionString> pComposition;
    UPInt CursorPos = 0;
    UInt32 CursorColor = 0xFF000000u;
    GRectF CaretRect = GRectF(0, 0, 0, 0);
    UPInt CaretLine = 0;  // the line of CaretRect's position, cached with it
    UInt16 CaretStamp = 0;
    float BlinkTime = 0;
    float LastTime = 0;
    float RememberedX = -1.0f;
    float LastMouseX = 0, LastMouseY = 0;
    UInt16 Flags = 0;
};
