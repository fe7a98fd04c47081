// GMvEditTextCharacter: one dynamic or input text field on a display list,
// made from a DefineEditText definition (or the built-in empty one). It
// owns the document view that holds and lays out its styled text, and the
// TextField script object that scripts see. Text reaches it from its
// definition, from a bound variable (read on every new frame and compared
// with ActionScript equality), or through SetTextValue, passing the movie's
// translator when there is one; HTML text starts again from the
// definition's formats. The field's position is its text rectangle's
// top-left corner; it draws its background, border and text (shadow styles
// included) in the movie's display pass.
//
// The TextField properties are answered here (GMvEditTextCharacterMembers.cpp);
// with a style sheet every text is read as HTML with the sheet's styles.
//
// Input (GMvEditTextCharacterInput.cpp): an input or selectable field has an
// editor kit; keys and characters for the focused field are queued and
// applied after the frame's scripts, in the order they came; the mouse
// places the cursor and drags selections; links call "asfunction:"
// handlers; the input method composes through the composition operations.
#pragma once

#include "Gmv/Kernel/GColor.h"
#include "Gmv/Kernel/GHash.h"
#include "Gmv/Loader/GMvEditTextCharacterDef.h"
#include "Gmv/Player/GMvASCharacter.h"
#include "Gmv/Script/GASValue.h"
#include "Gmv/Text/GMvTextDocView.h"

#include <memory>
#include <vector>

class GASStyleSheetObject;
class GASTextFieldObject;
class GMvFilterList;
class GMvTextEditorKit;
class GMvTextLinkStates;
class GMvTextRestrict;
class GMvTextStyleTable;
struct GMvTextCompositionStyles;
class GMvFontManager;
class GMvFontResource;
struct GMvTextDisplayEnv;
class GMvTranslator;
struct GMvGlyphDisplayParams;

class GMvEditTextCharacter : public GMvASCharacter
{
public:
    enum FlagBits : UInt16
    {
        Flag_AutoSize = 0x0001,
        Flag_Html = 0x0002,
        Flag_Password = 0x0004,
        Flag_NoTranslate = 0x0008,
        Flag_CondenseWhite = 0x0010,
        Flag_OverLink = 0x0020,
        Flag_NewFrame = 0x0040,
        Flag_MouseWheelEnabled = 0x0080,
        Flag_RichClipboard = 0x0100,
        Flag_AlwaysShowSelection = 0x0200,
        Flag_NoAutoSelection = 0x0400,
        Flag_DisableIME = 0x0800,
        Flag_OriginalIsHtml = 0x1000,
        Flag_GeomChanged = 0x2000,
    };

    // Drop shadows drawn under the text: a colour and offsets (twips).
    struct ShadowStyle
    {
        UInt32 Color = 0xFF000000u;  // 0xAARRGGBB
        GString Style;
        std::vector<GPointF> ShadowOffsets;
        std::vector<GPointF> TextOffsets;
    };

    GMvEditTextCharacter(GMvEditTextCharacterDef* def, GMvMovieDefImpl* binding, GMvASCharacter* parent, int id);
    ~GMvEditTextCharacter() override;

    // ---- text
    // Sets the field's text, HTML or plain (see the class comment).
    void SetTextValue(const char* utf8, bool isHtml);
    // The bound variable gets the field's plain text.
    void UpdateVariable();
    // Reads the bound variable into the field: true when the text changed
    // (or nothing is bound); false without an environment, and when the
    // variable is missing (the field is emptied, however its text came in).
    bool UpdateTextFromVariable();
    // The field's text changed: redraw, write the bound variable, and
    // broadcast "onChanged" to the field's listeners.
    void NotifyChanged();
    // Queues one "onScroller" broadcast for the next run of the frame's
    // actions (nothing when one is pending already).
    void QueueOnScroller();
    void GetText(GString* out) const { pDocument->GetText(out); }

    // "dynamic" (read-only) or "input", and whether the text can be selected:
    // the definition's at first, then the scripts'.
    bool IsReadOnly() const { return ReadOnly; }
    bool IsSelectable() const { return Selectable; }
    void SetReadOnly(bool on) { ReadOnly = on; UpdateEditorKitFlags(); }
    void SetSelectable(bool on) { Selectable = on; UpdateEditorKitFlags(); }
    bool IsPassword() const { return (Flags & Flag_Password) != 0; }

    // ---- editing (GMvEditTextCharacterInput.cpp)
    // The kit of an input or selectable field, made on first need with the
    // movie's clipboard and key map; null for other fields.
    GMvTextEditorKit* GetEditorKit() const { return pEditorKit; }
    GMvTextEditorKit* CreateEditorKit();
    // After the field's read-only, selectable, password or rich-clipboard
    // settings changed: the kit follows (and is made when now needed).
    void UpdateEditorKitFlags();
    // The characters typing, pasting and composing may bring in; null: all.
    void SetRestrict(const GString* pattern);
    const GMvTextRestrict* GetRestrict() const { return pRestrict.get(); }
    // The most characters editing may leave in the text; 0: no limit.
    void SetMaxChars(UPInt n) { pDocument->SetMaxLength(n); }
    UPInt GetMaxChars() const { return pDocument->GetMaxLength(); }

    // ---- input events
    bool OnKeyEvent(const GMvEventId& id, int* keyState) override;
    bool OnCharEvent(UInt32 wcharCode) override;
    bool OnMouseWheelEvent(int delta) override;
    void PropagateMouseEvent(const GMvEventId& id) override;
    bool IsTabable() const override;
    bool IsFocusOnClick() const override { return !IsReadOnly() || IsSelectable(); }
    void OnFocus(int type, GMvASCharacter* other, int moveType) override;
    // Focus-move kind 1: a mouse press moved the focus (nothing is selected).
    void OnFocusChange(bool gained, GMvASCharacter* other, int moveKind);
    bool OnButtonEvent(const GMvEventId& id) override;
    unsigned GetCursorType() const override;
    bool HasKeyboardFocus() const { return KeyboardFocus; }
    // Runs one queued key (kind 0 down, 1 up; the key code with the
    // modifiers in bits 16-23) or character (kind 2).
    void RunInput(int kind, UInt32 code);

    // ---- selection and caret
    void SetSelection(SPInt begin, SPInt end);
    SPInt GetCaretIndex() const;
    SPInt GetSelectionBeginIndex() const;
    SPInt GetSelectionEndIndex() const;
    void SetTypeOverMode(bool on);
    void SetBlockCaret(bool on);
    void ReplaceText(const wchar16* text, UPInt begin, UPInt end, SPInt length = -1);
    UInt32 GetSelectionTextColor() const;
    UInt32 GetSelectionBkgColor() const;
    // The box of a character in the text's coordinates, with the scroll.
    bool GetCharRect(UPInt pos, GRectF* rect, UInt32* hscroll, UInt32* vscroll);

    // ---- input-method composition
    bool IsIMEEnabled() const;
    void CreateCompositionString();
    void ClearCompositionString();
    void ReleaseCompositionString();
    // Null text: the composition's own; length -1: to the terminating 0.
    void CommitCompositionString(const wchar16* text, SPInt length);
    void SetCompositionStringText(const wchar16* text, SPInt length);
    void SetCompositionStringPosition(UPInt pos);
    SPInt GetCompositionStringPosition() const;
    UPInt GetCompositionStringLength() const;
    void SetCursorInCompositionString(UPInt offset);
    void HighlightCompositionStringText(UPInt offset, UPInt length, unsigned styleIndex);
    void SetWideCursor(bool on);

    // ---- links: the style sheet was set or cleared; the links take its styles.
    void OnStyleSheetChanged();
    // Automatic width and height of the document from AutoSize, word wrap and multiline.
    void UpdateAutoSizeFlags();
    // The definition's font, with a reference, or null after logging why.
    GMvFontResource* GetFontResource();
    void SetRedrawFlag();

    UInt16 GetTextFlags() const { return Flags; }
    void SetTextFlag(UInt16 bit, bool on) { Flags = on ? UInt16(Flags | bit) : UInt16(Flags & ~bit); }
    GColor GetBackgroundColor() const { return BackgroundColor; }
    void SetBackgroundColor(GColor c) { BackgroundColor = c; }
    GColor GetBorderColor() const { return BorderColor; }
    void SetBorderColor(GColor c) { BorderColor = c; }
    const GString& GetVariableName() const { return VariableName; }
    ShadowStyle* GetShadowStyle() const { return pShadowStyle.get(); }
    ShadowStyle& EnsureShadowStyle();
    GMvTextDocView* GetDocument() const { return pDocument; }
    GMvEditTextCharacterDef* GetEditTextDef() const { return pDef; }
    // The text rectangle in the field's coordinates (twips).
    const GRectF& GetTextRect() const { return pDocument->GetViewRect(); }

    // ---- character
    GMvCharacterDef* GetCharacterDef() const override { return pDef; }
    int GetObjectType() const override { return Object_TextField; }
    GASObject* GetASObject() override;
    GRectF GetBounds(const GMatrix2D& m) const override;
    GRectF GetRectBounds(const GMatrix2D&) const override { return GRectF(0, 0, 0, 0); }
    bool PointTestLocal(const GPointF& point, UByte flags) override;
    GMvCharacter* GetTopMostMouseEntity(const GPointF& point, bool testAll, const GMvASCharacter* ignore) override;
    void Display(GMvDisplayContext& context) override;
    // Draws background, border and text with an already made environment.
    void DisplayField(const GMvTextDisplayEnv& env, const GRectF& visibleFrame);
    // The glyph parameters of the text filter; the view's option 0x40
    // (advanced anti-aliasing) snaps, its option 0x80 fits to pixels.
    GMvGlyphDisplayParams MakeDisplayParams() const;
    void AdvanceFrame(bool nextFrame, float framePos) override;
    void OnEventLoad() override;
    void OnEventUnload() override;
    bool GetStandardMember(int index, GASValue* out, bool fromAction) override;
    bool SetStandardMember(int index, const GASValue& value, bool fromAction) override;
    // A watch point on a TextField property sees the assignment first.
    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags = 0) override;
    // Of the generic members, text fields have the position, size, scale,
    // rotation, alpha, visibility, names, mouse, parent, filters and tab order.
    UInt32 GetStandardMemberBitMask() const override { return 0x627DAFCFu; }
    // A placement's drop shadow, glow and blur go to the document's text filter.
    void SetFilters(GMvFilterList* filters) override;

    // The style sheet the field's HTML is read with, or null.
    GASStyleSheetObject* GetStyleSheet() const { return pStyleSheet.GetPtr(); }

    // ---- images in text (GMvEditTextCharacterImages.cpp)
    // Loads the images of the IMG tags the HTML reader found into their
    // descriptors and sizes them; the document is laid out again.
    void ProcessImageTags(GMvTextHTMLImageTagInfoArray& images);
    // Image substitutions registered with an id (setImageSubstitutions).
    typedef GHash<GString, GPtr<GMvTextImageDesc>> ImageSubstIdMap;
    ImageSubstIdMap& EnsureImageSubstIds();
    ImageSubstIdMap* GetImageSubstIds() const { return pImageSubstIds.get(); }
    // Every substitution goes, with its ids; the text is laid out again.
    void ClearImageSubstitutions();

private:
    class TextDocumentListener : public GMvTextDocView::DocumentListener
    {
    public:
        explicit TextDocumentListener(GMvEditTextCharacter* field) : pField(field) {}
        bool OnTranslatorWordWrapping(GMvTextDocView*, GMvTextWrapQuery* query) override;
        void OnHScroll(GMvTextDocView*, UInt32) override { pField->QueueOnScroller(); }
        void OnVScroll(GMvTextDocView*, UInt32) override { pField->QueueOnScroller(); }
        void OnMaxScrollChanged(GMvTextDocView*) override { pField->QueueOnScroller(); }
        void OnViewChanged(GMvTextDocView*) override;
        GString GetFieldName() const override;
        void OnEditorChanged(GMvTextDocView*) override { pField->NotifyChanged(); }
        UPInt FilterInput(wchar16* text, UPInt length) override;
        void RefreshMask(GMvTranslator* translator);

    private:
        GMvEditTextCharacter* pField;
    };

    // Calls the listeners' handler of that name with the field as argument.
    void Broadcast(const char* handler);
    static void BroadcastOnScroller(GMvASCharacter* target, const GASValue*, unsigned);
    void SetDefaultFormatsFromDef();
    void BuildFormatsFromDef(GMvTextFormat* text, GMvTextParagraphFormat* para);
    bool Translate(const char* utf8, bool isHtml);
    void SetDocumentText(const char* utf8, bool isHtml);
    const GMvTextStyleManager* StyleTable() const;
    GMvTranslator* GetTranslator() const;
    GASEnvironment* GetBindingEnvironment();
    void UpdateGeomData(bool force);
    // Moves the field so that its rectangle's corner comes to (x, y) on one
    // axis (twips in the parent).
    void MoveCornerTo(bool xAxis, double twips);
    void DisplayBackground(const GMvTextDisplayEnv& env, const GMatrix2D& world, const GCxform& cxform);
    void DisplayText(const GMvTextDisplayEnv& env, const GMatrix2D& world, const GCxform& cxform, bool newFrame);
    // Input helpers (GMvEditTextCharacterInput.cpp).
    static void RunQueuedInput(GMvASCharacter* target, const GASValue* args, unsigned argCount);
    void QueueInput(int kind, UInt32 code);
    GPointF MouseToLocal(unsigned mouse) const;
    bool HasLinks() const;
    // The style sheet that styles links, when the field has one and links.
    const GMvTextStyleTable* GetLinkStyleSheet() const;
    const GMvTextCompositionStyles* FindCompositionStyles() const;
    bool CanEdit() const { return pEditorKit && (!IsReadOnly() || IsSelectable()); }
    // The TextField properties from "text" on (GMvEditTextCharacterMembers.cpp).
    bool GetTextFieldMember(int index, GASValue* out);
    bool SetTextFieldMember(int index, const GASValue& value);
    // Whether the field answers a standard member from "text" on itself.
    bool AnswersTextMember(int index) const;
    // The kit's selection colour a member index names (the kit exists).
    UInt32* SelectionColorOf(int index);
    void SetShadowStyle(const char* text);
    void UseFilterShadow();

    GMvEditTextCharacterDef* pDef;  // the movie definition keeps it
    // Declared so that the document goes first, then its font manager, then
    // the states the manager reads without a reference.
    GPtr<GMvFontManager> pFontManager;
    GPtr<GMvTextDocView> pDocument;
    GColor BackgroundColor = GColor(255, 255, 255, 0);
    GColor BorderColor = GColor(0, 0, 0, 0);
    GString VariableName;  // bound variable name or path; empty: none
    GASValue VariableVal;
    UInt16 Flags = 0;
    bool FontErrorLogged = false;  // the font errors are logged once per field
    GString OriginalText;
    TextDocumentListener DocListener;
    std::unique_ptr<ShadowStyle> pShadowStyle;
    std::unique_ptr<ImageSubstIdMap> pImageSubstIds;  // made on first use
    GPtr<GASTextFieldObject> pASTextFieldObj;
    GPtr<GASStyleSheetObject> pStyleSheet;

    GPtr<GMvTextEditorKit> pEditorKit;
    std::unique_ptr<GMvTextRestrict> pRestrict;
    std::unique_ptr<GMvTextLinkStates> pLinkStates;  // from the first style sheet on
    bool KeyboardFocus = false;
    bool ReadOnly;
    bool Selectable;
};
