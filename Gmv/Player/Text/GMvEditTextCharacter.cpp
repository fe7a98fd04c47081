/*
 * Implements the text field character: the constructor builds a document view from the definition,
 * using a font manager shared with the parent where one exists. It then creates the script object,
 * sets the initial text, and lays the text out. Text enters through SetTextValue, which keeps the
 * original, offers it to the translator and otherwise puts it into the document directly. A bound
 * variable is kept in step both ways: UpdateVariable writes the plain text, and AdvanceFrame reads
 * the variable back on each new frame. The field keeps a rounded corner position in twips for _x
 * and _y and tests hits against its view rectangle.
 */
#include "Gmv/Player/Text/GMvEditTextCharacter.h"

#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Kernel/GSaturate.h"
#include "Gmv/Kernel/GMvTranslator.h"
#include "Gmv/Kernel/GMvWStringBuffer.h"
#include "Gmv/Kernel/GUTF8Util.h"
#include "Gmv/Loader/GMvFont.h"
#include "Gmv/Loader/GMvFontResource.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Player/GMvIMEManager.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Player/Text/GASStyleSheetObject.h"
#include "Gmv/Player/Text/GASTextFieldObject.h"
#include "Gmv/Player/Text/GMvTextResourceHandle.h"
#include "Gmv/Script/GASAsBroadcaster.h"
#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Text/GMvFontHandle.h"
#include "Gmv/Text/GMvFontManager.h"
#include "Gmv/Text/GMvTextEditorKit.h"
#include "Gmv/Player/Text/GMvTextLinkStates.h"
#include "Gmv/Text/GMvTextRestrict.h"
#include "Gmv/Text/GMvTextWordWrap.h"

#include <algorithm>
#include <cmath>

namespace {

// These are the standard member indices this file handles itself; any other index goes to the text
// field members or to the base class.
enum StandardMember { M_x = 0, M_y = 1, M_xscale = 2, M_yscale = 3, M_width = 8, M_height = 9, M_rotation = 10 };

// Rounds halves away from zero before converting: 2.5 gives 3, -2.5 gives -3 and 2.4 gives 2.
int RoundHalfAway(double v) { return GSaturateToInt(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

// Paragraph alignment of the definition's Align byte (0 left, 1 right, 2 center, 3 justify).
GMvTextParagraphFormat::AlignType ParagraphAlign(SInt32 align)
{
    switch (align) {
    case 1: return GMvTextParagraphFormat::Align_Right;
    case 2: return GMvTextParagraphFormat::Align_Center;
    case 3: return GMvTextParagraphFormat::Align_Justify;
    default: return GMvTextParagraphFormat::Align_Left;
    }
}

// The cast truncates toward zero: 30 twips (1.5 pixels) give 1, and -30 give -1.
SInt16 TwipsToPixels(float twips) { return (SInt16)(twips / 20.0f); }

}  // namespace

// ---- construction -------------------------------------------------------------------

GMvEditTextCharacter::GMvEditTextCharacter(GMvEditTextCharacterDef* def, GMvMovieDefImpl* binding,
                                           GMvASCharacter* parent, int id)
    : GMvASCharacter(binding, parent, id), pDef(def), DocListener(this),
      ReadOnly(def->Has(GMvEditTextCharacterDef::Flag_ReadOnly)),
      Selectable(def->Has(GMvEditTextCharacterDef::Flag_Selectable))
{
    typedef GMvEditTextCharacterDef Def;
    VariableName = def->VariableName;
    Flags = Flag_MouseWheelEnabled;
    if (def->Has(Def::Flag_Password))
        Flags |= Flag_Password;
    if (def->Has(Def::Flag_Html))
        Flags |= Flag_Html;
    // A bordered definition starts with an opaque white background and a black border.
    if (def->Has(Def::Flag_Border)) {
        BackgroundColor = GColor(255, 255, 255, 255);
        BorderColor = GColor(0, 0, 0, 255);
    }

    // The script face: TextField.prototype, and the field as the first of its own listeners.
    if (GASEnvironment* env = GetASEnvironment()) {
        pASTextFieldObj = GPtr<GASTextFieldObject>::Adopt(new GASTextFieldObject(env->GetSC(), this));
        GMvASCharacter::Set__proto__(env->GetSC(), pASTextFieldObj->Get__proto__());
        GASAsBroadcaster::InitializeListeners(env->GetSC(), this);
        GASAsBroadcaster::AddListener(env, this, this);
    }

    // The document: the movie's fonts through the font manager that the
    // fields of this movie share (a manager of its own only for a field
    // that belongs to no movie).
    GMvMovieRoot* root = GetMovieRoot();
    // Fields under one parent share its font manager, so fonts resolve once per movie rather than
    // once per field.
    pFontManager = parent ? parent->GetFontManager() : nullptr;
    if (!pFontManager)
        pFontManager = GPtr<GMvFontManager>::Adopt(
            new GMvFontManager(binding, root ? root->GetFontManagerStates() : nullptr));
    pDocument = GPtr<GMvTextDocView>::Adopt(new GMvTextDocView(root ? root->GetTextAllocator() : nullptr, pFontManager, GetLog()));
    pDocument->SetListener(&DocListener);
    pDocument->GetDocument()->SetCREndChar(true);
    // The handler mask must be set before the first text, so that the translator's custom word
    // wrapping is already asked for during the first layout.
    DocListener.RefreshMask(GetTranslator());
    SetDefaultFormatsFromDef();
    if (def->MaxLength >= 1)
        pDocument->SetMaxLength((UPInt)def->MaxLength);
    pDocument->SetViewRect(def->TextRect);

    UByte options = pDocument->GetOptions();
    // The lambda sets or clears one bit of the local copy, and the whole copy is written back at
    // once.
    auto option = [&options](UByte bit, bool on) { options = on ? UByte(options | bit) : UByte(options & ~bit); };
    const bool autoSize = def->Has(Def::Flag_AutoSize);
    option(GMvTextDocView::Option_UseDeviceFont, def->Has(Def::Flag_UseDeviceFont));
    option(GMvTextDocView::Option_Multiline, def->Has(Def::Flag_Multiline));
    // Auto width is on unless the field both wraps and is multiline: an auto-sized, word-wrapped
    // single-line field still grows sideways. UpdateAutoSizeFlags applies the same rule.
    option(GMvTextDocView::Option_AutoWidth,
           autoSize && !(def->Has(Def::Flag_WordWrap) && def->Has(Def::Flag_Multiline)));
    option(GMvTextDocView::Option_AutoHeight, autoSize);
    option(GMvTextDocView::Option_WordWrap, def->Has(Def::Flag_WordWrap));
    option(GMvTextDocView::Option_Password, (Flags & Flag_Password) != 0);
    option(GMvTextDocView::Option_AdvancedAA,
           def->Has(Def::Flag_UseDeviceFont) || def->Has(Def::Flag_AAForReadability));
    pDocument->SetOptions(options);
    if (autoSize)
        Flags |= Flag_AutoSize;

    // An editable or selectable field has its editor kit before its first text.
    if (!IsReadOnly() || IsSelectable())
        CreateEditorKit();

    // Initial text: a bound variable that already exists wins over the default text.
    if (!def->DefaultText.IsEmpty()) {
        GASEnvironment* env = GetBindingEnvironment();
        GASValue existing;
        // The variable counts only when the field has a name and an environment and the variable
        // is found. In that case no default text is set here, and UpdateTextFromVariable below
        // fills the field from the variable.
        const bool variableExists =
            !VariableName.IsEmpty() && env && env->GetVariable(env->CreateString(VariableName), &existing);
        if (!variableExists) {
            SetTextValue(def->DefaultText.ToCStr(), (Flags & Flag_Html) != 0);
            // The default text's plain form goes into the variable and into VariableVal, so the
            // UpdateTextFromVariable call that follows finds the two equal and leaves the text
            // alone.
            UpdateVariable();
        }
    } else {
        SetTextValue("", (Flags & Flag_Html) != 0);
    }
    UpdateTextFromVariable();
    pDocument->Format();
}

GMvEditTextCharacter::~GMvEditTextCharacter()
{
    // DocListener is a member that dies with the field, while the document is reference-counted,
    // so the document is detached from the listener first.
    if (pDocument)
        pDocument->SetListener(nullptr);
}

GASObject* GMvEditTextCharacter::GetASObject() { return pASTextFieldObj.GetPtr(); }

const GMvTextStyleManager* GMvEditTextCharacter::StyleTable() const
{
    return pStyleSheet ? &pStyleSheet->GetTable() : nullptr;
}

GMvEditTextCharacter::ShadowStyle& GMvEditTextCharacter::EnsureShadowStyle()
{
    if (!pShadowStyle)
        pShadowStyle.reset(new ShadowStyle());
    return *pShadowStyle;
}

GMvTranslator* GMvEditTextCharacter::GetTranslator() const
{
    GMvMovieRoot* root = GetMovieRoot();
    if (!root)
        return nullptr;
    GMvState* state = root->GetStateAddRef(GMvState::State_Translator);
    if (!state)
        return nullptr;
    // The movie root's state bag keeps the translator alive.
    state->Release();
    return state->GetStateType() == GMvState::State_Translator ? static_cast<GMvTranslator*>(state) : nullptr;
}

GASEnvironment* GMvEditTextCharacter::GetBindingEnvironment()
{
    // A field with no parent has no binding environment: UpdateVariable does nothing, and
    // UpdateTextFromVariable returns false for a named variable.
    return GetParent() ? GetASEnvironment() : nullptr;
}

void GMvEditTextCharacter::SetRedrawFlag()
{
    if (GMvMovieRoot* root = GetMovieRoot())
        root->SetDirtyFlag();
}

// ---- formats --------------------------------------------------------------------------

GMvFontResource* GMvEditTextCharacter::GetFontResource()
{
    // A zero FontId gives no font resource, so BuildFormatsFromDef keeps the default font list.
    if (!pDef->FontId)
        return nullptr;
    // The font the definition found while it was read: a font tag that
    // comes after the field's is not its font (the default one is used).
    GMvResource* res = GMv_ResolveTextResource(pDef->FontResourceHandle, GetResourceMovieDef());
    if (res && (res->GetResourceTypeCode() & GMvResource::RT_TypeCode_Mask) == GMvResource::RT_Font)
        return static_cast<GMvFontResource*>(res);
    // The error is logged at most once per field, and the flag is set only when a log exists to
    // receive it.
    if (!FontErrorLogged)
        if (GMvLog* log = GetLog()) {
            FontErrorLogged = true;
            if (res)
                log->LogError("Error: Font id = %d is referring to non-font resource in text field id = %d, "
                              "def text = '%s'\n",
                              (int)pDef->FontId, GetId(), pDef->DefaultText.ToCStr());
            else
                log->LogError("Error: Resource for font id = %d is not found in text field id = %d, "
                              "def text = '%s'\n",
                              (int)pDef->FontId, GetId(), pDef->DefaultText.ToCStr());
        }
    // On failure the reference the resolve returned is dropped here. On success it passes to the
    // caller, which releases it after use.
    if (res)
        res->Release();
    return nullptr;
}

void GMvEditTextCharacter::BuildFormatsFromDef(GMvTextFormat* text, GMvTextParagraphFormat* para)
{
    typedef GMvEditTextCharacterDef Def;
    text->InitByDefaultValues();
    para->InitByDefaultValues();
    if (GMvFontResource* font = GetFontResource()) {
        text->SetFontList(font->GetName());
        // HTML fields take bold and italic from their markup, not from the font's flags.
        if (!pDef->Has(Def::Flag_Html)) {
            text->SetBold((font->GetFontFlags() & GMvFont::FF_Bold) != 0);
            text->SetItalic((font->GetFontFlags() & GMvFont::FF_Italic) != 0);
        }
        // A font handle is attached only for an embedded font that resolved and is not replaced by
        // a device font.
        if (!pDef->Has(Def::Flag_UseDeviceFont) && !(font->GetFontFlags() & GMvFont::FF_NotResolved)) {
            GMvFontHandle* handle = new GMvFontHandle(nullptr, font, font->GetName());
            text->SetFontHandle(handle);
            handle->Release();
        }
        font->Release();
    }
    // Negative heights become 0, and heights above the 16-bit range clamp: 240 twips stay 240,
    // while 70000 give 65535.
    const float size = pDef->TextHeight < 0 ? 0 : pDef->TextHeight;
    text->SetFontSizeInTwips((UInt16)(size > 65535 ? 65535 : (UInt32)size));
    text->SetColor32(pDef->Color.Raw);
    para->SetAlignment(ParagraphAlign(pDef->Alignment));
    if (pDef->Has(Def::Flag_HasLayout)) {
        // Layout values are stored in pixels through TwipsToPixels: a left margin of 50 twips
        // becomes 2.
        para->SetLeftMargin((UInt16)TwipsToPixels(pDef->LeftMargin));
        para->SetRightMargin((UInt16)TwipsToPixels(pDef->RightMargin));
        para->SetIndent(TwipsToPixels(pDef->Indent));
        para->SetLeading(TwipsToPixels(pDef->Leading));
    }
}

void GMvEditTextCharacter::SetDefaultFormatsFromDef()
{
    GMvStyledText* doc = pDocument->GetDocument();
    GMvTextFormat text;
    GMvTextParagraphFormat para;
    // The two branches merge in opposite orders. For an empty definition the document's current
    // defaults override the built-in ones; otherwise the definition's values override the
    // document's current defaults.
    if (pDef->IsEmptyTextDef()) {
        // createTextField: the current defaults stay in force over the built-in ones.
        text.InitByDefaultValues();
        para.InitByDefaultValues();
        if (doc->GetDefaultTextFormat())
            text = text.Merge(*doc->GetDefaultTextFormat());
        if (doc->GetDefaultParagraphFormat())
            para = para.Merge(*doc->GetDefaultParagraphFormat());
    } else {
        BuildFormatsFromDef(&text, &para);
        if (doc->GetDefaultTextFormat())
            text = doc->GetDefaultTextFormat()->Merge(text);
        if (doc->GetDefaultParagraphFormat())
            para = doc->GetDefaultParagraphFormat()->Merge(para);
    }
    pDocument->SetDefaultTextFormat(text);
    pDocument->SetDefaultParagraphFormat(para);
}

// ---- text -------------------------------------------------------------------------------

void GMvEditTextCharacter::SetDocumentText(const char* utf8, bool isHtml)
{
    if (isHtml) {
        // The formats are reset from the definition before each HTML parse, so that new HTML
        // starts from the definition's formats rather than from those of the previous text.
        SetDefaultFormatsFromDef();
        GMvTextHTMLImageTagInfoArray images;
        // A length of -1 parses up to the terminator, and the image tags found are handled after
        // the parse.
        pDocument->SetHtml(utf8, -1, (Flags & Flag_CondenseWhite) != 0, &images, StyleTable());
        if (!images.IsEmpty())
            ProcessImageTags(images);
    } else {
        pDocument->SetText(utf8);
    }
}

bool GMvEditTextCharacter::Translate(const char* utf8, bool isHtml)
{
    // Returns false when translation is off or no translator exists, and SetTextValue then puts
    // the text into the document directly.
    GMvTranslator* translator = (Flags & Flag_NoTranslate) ? nullptr : GetTranslator();
    if (!translator)
        return false;
    const unsigned caps = translator->GetCaps();
    GMvWStringBuffer source;
    // The text is passed unchanged when it is plain or when the translator accepts HTML. Otherwise
    // the HTML is first laid into the document so that its plain text can be read back; if
    // translation then fails, SetTextValue sets the text again anyway.
    if (!isHtml || (caps & GMvTranslator::Cap_ReceiveHtml)) {
        if (!source.SetString(utf8))
            return false;
    } else {
        // The translator gets the plain text of the HTML (images not collected).
        SetDefaultFormatsFromDef();
        pDocument->SetHtml(utf8, -1, (Flags & Flag_CondenseWhite) != 0, nullptr, StyleTable());
        GString plain;
        pDocument->GetText(&plain);
        if (!source.SetString(plain.ToCStr()))
            return false;
        if (caps & GMvTranslator::Cap_StripTrailingNewLines)
            source.StripTrailingNewLines();
    }
    GMvWStringBuffer result;
    if (!translator->Translate(&result, source.ToWStr()))
        return false;
    if (caps & GMvTranslator::Cap_ReturnHtml) {
        SetDefaultFormatsFromDef();
        GMvTextHTMLImageTagInfoArray images;
        pDocument->SetHtml(result.ToWStr(), (SPInt)result.GetLength(), (Flags & Flag_CondenseWhite) != 0, &images,
                           StyleTable());
        if (!images.IsEmpty())
            ProcessImageTags(images);
    } else {
        // Plain results keep the formats of the text's first character.
        GMvStyledText* doc = pDocument->GetDocument();
        GMvTextFormat* first = nullptr;
        GMvTextParagraphFormat* firstPara = nullptr;
        // The formats at position 0 become the defaults, so a plain result keeps the look of the
        // text's first character.
        if (doc->GetFormatPtrs(&first, &firstPara, 0)) {
            if (first)
                pDocument->SetDefaultTextFormat(*first);
            if (firstPara)
                pDocument->SetDefaultParagraphFormat(*firstPara);
        }
        pDocument->SetText(result.ToWStr(), (SPInt)result.GetLength());
    }
    // Only a translated text notifies here; text set through SetDocumentText broadcasts no
    // onChanged from this method.
    NotifyChanged();
    return true;
}

void GMvEditTextCharacter::SetTextValue(const char* utf8, bool isHtml)
{
    if (!utf8)
        utf8 = "";
    // With a style sheet every text is HTML.
    if (pStyleSheet)
        isHtml = true;
    // OriginalText and its HTML flag are kept so that AdvanceFrame can set the same text again
    // when fonts or the translator change.
    OriginalText = utf8;
    SetTextFlag(Flag_OriginalIsHtml, isHtml);
    if (!Translate(utf8, isHtml))
        SetDocumentText(utf8, isHtml);
    // The caret stays where it was unless the new text ends before it.
    if (pEditorKit && !pEditorKit->IsReadOnly())
        pEditorKit->OnDocumentChanged(0);
    // The text was read as HTML whatever the html property says, so its
    // links are found again even while that property is false.
    if (pStyleSheet && pLinkStates && pDocument->GetDocument()->IsUrlSeen())
        pLinkStates->Collect(pDocument->GetDocument());
    // The flag makes the next UpdateGeomData recompute the corner, since the new text may resize
    // an auto-sized rectangle.
    Flags |= Flag_GeomChanged;
    SetRedrawFlag();
}

void GMvEditTextCharacter::UpdateVariable()
{
    GASEnvironment* env = GetBindingEnvironment();
    if (VariableName.IsEmpty() || !env)
        return;
    GString plain;
    pDocument->GetText(&plain);
    // VariableVal records the field's own write, so the next UpdateTextFromVariable finds the
    // variable equal to it and does not reset the text.
    VariableVal.SetString(env->CreateString(plain));
    env->SetVariable(env->CreateString(VariableName), VariableVal, nullptr, false);
}

bool GMvEditTextCharacter::UpdateTextFromVariable()
{
    if (VariableName.IsEmpty())
        return true;
    GASEnvironment* env = GetBindingEnvironment();
    if (!env)
        return false;
    GASValue value;
    // After the clear, OriginalText is empty and the HTML flag is false, so later frames with the
    // variable still missing skip this branch unless the text changed in between.
    if (!env->GetVariable(env->CreateString(VariableName), &value)) {
        // A missing variable shows nothing, however the text came in
        // (typing, pasting, the editing methods). An empty plain text is
        // left alone, so that an idle field costs no layout and the
        // translator is not offered the empty text every frame.
        if (pDocument->GetDocument()->GetLength() || !OriginalText.IsEmpty() || (Flags & Flag_OriginalIsHtml))
            SetTextValue("", false);
        return false;
    }
    // An unchanged value returns false without touching the text. VariableVal is only the last
    // value seen here or written by UpdateVariable.
    if (value.IsEqual(env, VariableVal))
        return false;
    VariableVal = value;
    // Variables always give plain text, even to an HTML field.
    SetTextValue(value.ToString(env).ToCStr(), false);
    return true;
}

void GMvEditTextCharacter::NotifyChanged()
{
    SetRedrawFlag();
    if (!VariableName.IsEmpty())
        UpdateVariable();
    Broadcast("onChanged");
}

void GMvEditTextCharacter::Broadcast(const char* handler)
{
    GASEnvironment* env = GetASEnvironment();
    if (!env || !pASTextFieldObj)
        return;
    // The extra reference keeps the field alive while handlers run, even if one of them removes
    // it.
    GPtr<GMvEditTextCharacter> keep(this);
    GASValue self;
    self.SetCharacter(this);
    env->Push(self);
    // The field itself is pushed as the single argument, and Drop1 pops it once every listener has
    // been called.
    GASAsBroadcaster::BroadcastMessage(env, this, env->CreateString(handler), 1, env->GetTopIndex());
    env->Drop1();
}

void GMvEditTextCharacter::BroadcastOnScroller(GMvASCharacter* target, const GASValue*, unsigned)
{
    if (target->GetObjectType() == Object_TextField)
        static_cast<GMvEditTextCharacter*>(target)->Broadcast("onScroller");
}

void GMvEditTextCharacter::QueueOnScroller()
{
    GMvMovieRoot* root = GetMovieRoot();
    if (!root)
        return;
    GMvCharacterHandle* handle = GetCharacterHandle();
    // The queued call holds the character handle rather than this pointer, and BroadcastOnScroller
    // checks the target's type before broadcasting.
    root->GetActionQueue().QueueNativeCallOnce(GMvActionPriority::AP_Frame, handle, BroadcastOnScroller);
}

void GMvEditTextCharacter::UpdateAutoSizeFlags()
{
    const bool autoSize = (Flags & Flag_AutoSize) != 0;
    pDocument->SetAutoWidth(autoSize && !(pDocument->IsWordWrap() && pDocument->IsMultiline()));
    pDocument->SetAutoHeight(autoSize);
    Flags |= Flag_GeomChanged;
}

// ---- frames and lifetime ---------------------------------------------------------

void GMvEditTextCharacter::AdvanceFrame(bool nextFrame, float)
{
    // The movie root flags text whose fonts or translator changed.
    if (GetFontStateChangeBits() & 0x3) {
        pDocument->InvalidateLayout();
        DocListener.RefreshMask(GetTranslator());
        // A copy is passed because SetTextValue assigns OriginalText from its argument and must
        // not read from the string it is overwriting.
        GString original = OriginalText;
        SetTextValue(original.ToCStr(), (Flags & Flag_OriginalIsHtml) != 0);
        // The bits are cleared after the text is rebuilt, so each change is handled once.
        SetFontStateChangeBits(GetFontStateChangeBits() & ~0x3);
    }
    // The variable is polled only when a new frame begins. Flag_NewFrame is set on such calls and
    // cleared on the others.
    if (nextFrame) {
        UpdateTextFromVariable();
        Flags |= Flag_NewFrame;
    } else {
        Flags &= ~Flag_NewFrame;
    }
    // The caret blinks, and a selection dragged out of the field scrolls it.
    if (pEditorKit && (KeyboardFocus || pEditorKit->IsMouseCaptured()))
        if (GMvMovieRoot* root = GetMovieRoot()) {
            // A redraw is requested only when the caret's blink phase flips or while the mouse is
            // captured and the selection may scroll.
            const bool phase = pEditorKit->IsCaretPhaseOn();
            pEditorKit->Advance(root->GetTotalTime());
            if (phase != pEditorKit->IsCaretPhaseOn() || pEditorKit->IsMouseCaptured())
                SetRedrawFlag();
        }
}

void GMvEditTextCharacter::OnEventLoad()
{
    GMvASCharacter::OnEventLoad();
    // A field loaded without geometry gets its corner computed at once, so _x and _y are valid
    // from the first read.
    if (!HasGeomData())
        UpdateGeomData(true);
}

void GMvEditTextCharacter::OnEventUnload()
{
    // A composition the field holds ends with it (its queued keys are
    // dropped with the removed field's entries).
    ReleaseCompositionString();
    // Focus is cleared and the IME manager told before the base unload runs, while the movie root
    // is still reachable.
    KeyboardFocus = false;
    if (GMvMovieRoot* root = GetMovieRoot())
        if (GMvState* s = root->GetStateAddRef(GMvState::State_IMEManager)) {
            if (s->GetStateType() == GMvState::State_IMEManager)
                static_cast<GMvIMEManager*>(s)->OnFieldUnloaded(root, this);
            s->Release();
        }
    SetRedrawFlag();
    GMvASCharacter::OnEventUnload();
}

// ---- the document's notifications ----------------------------------------------

void GMvEditTextCharacter::TextDocumentListener::RefreshMask(GMvTranslator* translator)
{
    HandlerMask = Wants_MaxScroll | Wants_ViewChanged | 0x2;
    // The word-wrapping handler is requested only from a translator with custom word wrapping; the
    // constructor and AdvanceFrame refresh the mask whenever the translator may have changed.
    if (translator && (translator->GetCaps() & GMvTranslator::Cap_CustomWordWrapping))
        HandlerMask |= Wants_WordWrapping;
}

bool GMvEditTextCharacter::TextDocumentListener::OnTranslatorWordWrapping(GMvTextDocView*, GMvTextWrapQuery* query)
{
    return GMv_TranslatorWordWrap(pField->GetTranslator(), query);
}

void GMvEditTextCharacter::TextDocumentListener::OnViewChanged(GMvTextDocView*) { pField->SetRedrawFlag(); }

GString GMvEditTextCharacter::TextDocumentListener::GetFieldName() const
{
    GString path;
    pField->GetAbsolutePath(&path);
    return path;
}

// ---- geometry ---------------------------------------------------------------------------

void GMvEditTextCharacter::UpdateGeomData(bool force)
{
    // Calls that are not forced do nothing until something sets Flag_GeomChanged.
    if (!force && !(Flags & Flag_GeomChanged))
        return;
    const GRectF& rect = pDocument->GetViewRect();
    // The corner is the view rectangle's top-left corner in the parent's coordinates: with
    // rect.Left 40 and a translation of 100, the corner x is 140 twips, stored as 140 and read as
    // _x 7.
    GPointF corner = GetMatrix().Transform(GPointF(rect.Left, rect.Top));
    GeomData& geom = EnsureGeomData();
    geom.X = RoundHalfAway(corner.x);
    geom.Y = RoundHalfAway(corner.y);
    Flags &= ~Flag_GeomChanged;
}

// Moves the view rectangle's top-left corner to the given twips on one axis. The target point is
// taken into local space, offset by the rectangle's corner and mapped back, and only that axis's
// translation is changed. With an identity matrix, rect.Left 40 and 200 twips, local x is 200 - 40
// = 160, so the translation becomes 160 and the corner lands on 200.
void GMvEditTextCharacter::MoveCornerTo(bool xAxis, double twips)
{
    const GRectF& rect = pDocument->GetViewRect();
    GMatrix2D m = GetMatrix();
    GPointF target = xAxis ? GPointF((float)twips, m.GetY()) : GPointF(m.GetX(), (float)twips);
    GPointF local = m.GetInverse().Transform(target);
    if (xAxis)
        local.x -= rect.Left;
    else
        local.y -= rect.Top;
    GPointF origin = m.Transform(local);
    if (xAxis)
        m.M[0][2] = origin.x;
    else
        m.M[1][2] = origin.y;
    SetMatrix(m);
    SetAcceptAnimMoves(false);
    GeomData& geom = EnsureGeomData();
    (xAxis ? geom.X : geom.Y) = RoundHalfAway(twips);
    SetRedrawFlag();
}

bool GMvEditTextCharacter::GetStandardMember(int index, GASValue* out, bool fromAction)
{
    switch (index) {
    case M_x:
    case M_y:
        UpdateGeomData(false);
        out->SetNumber((index == M_x ? GetGeomData().X : GetGeomData().Y) / 20.0);
        return true;
    case M_width:
    case M_height: {
        // Width and height come from the transformed bounds, so they include scale and rotation.
        GRectF bounds = GetBounds(GetMatrix());
        out->SetNumber((index == M_width ? bounds.Width() : bounds.Height()) / 20.0);
        return true;
    }
    default:
        // Text field members are tried only for calls that are not from actions.
        if (!fromAction && GetTextFieldMember(index, out))
            return true;
        return GMvASCharacter::GetStandardMember(index, out, fromAction);
    }
}

bool GMvEditTextCharacter::SetStandardMember(int index, const GASValue& value, bool fromAction)
{
    GASEnvironment* env = GetASEnvironment();
    switch (index) {
    case M_x:
    case M_y: {
        // Without an environment the value reads as 0.
        const double pixels = env ? value.ToNumber(env) : 0;
        if (!std::isfinite(pixels))
            return true;
        // Held to the twips an int holds, as a clip's position is.
        MoveCornerTo(index == M_x, std::clamp(pixels * 20, (double)INT_MIN, (double)INT_MAX));
        return true;
    }
    case M_width:
    case M_height: {
        const double pixels = env ? value.ToNumber(env) : 0;
        // Negative or non-finite sizes are ignored, but the member still counts as handled.
        if (!std::isfinite(pixels) || pixels < 0)
            return true;
        GRectF rect = pDocument->GetViewRect();
        if (index == M_width)
            rect.Right = rect.Left + (float)(pixels * 20);
        else
            rect.Bottom = rect.Top + (float)(pixels * 20);
        pDocument->SetViewRect(rect);
        Flags |= Flag_GeomChanged;
        SetRedrawFlag();
        return true;
    }
    case M_xscale:
    case M_yscale:
    case M_rotation:
        // Scale and rotation can move the corner, so the cached position is marked stale before
        // the base class applies them.
        Flags |= Flag_GeomChanged;
        return GMvASCharacter::SetStandardMember(index, value, fromAction);
    default:
        if (!fromAction && SetTextFieldMember(index, value))
            return true;
        return GMvASCharacter::SetStandardMember(index, value, fromAction);
    }
}

// ---- bounds and hit tests ----------------------------------------------------------

GRectF GMvEditTextCharacter::GetBounds(const GMatrix2D& m) const
{
    GRectF out;
    // The result is the axis-aligned box enclosing the view rectangle after the transform.
    m.EncloseTransform(&out, pDocument->GetViewRect());
    return out;
}

bool GMvEditTextCharacter::PointTestLocal(const GPointF& point, UByte flags)
{
    if (HasASFlag(Flag_HitTestDisable))
        return false;
    if ((flags & PointTest_VisibleOnly) && !GetVisible())
        return false;
    const GRectF& r = pDocument->GetViewRect();
    // The rectangle's edges count as inside.
    return point.x >= r.Left && point.x <= r.Right && point.y >= r.Top && point.y <= r.Bottom;
}

GMvCharacter* GMvEditTextCharacter::GetTopMostMouseEntity(const GPointF& point, bool testAll,
                                                          const GMvASCharacter* ignore)
{
    if (HasASFlag(Flag_HitTestDisable) || !GetVisible() || ignore == this)
        return nullptr;
    // A field used as a mask (nonzero clip depth) never takes the mouse.
    if (GetClipDepth() != 0)
        return nullptr;
    // The point arrives in parent coordinates and is tested in the field's own space.
    const GPointF local = GetMatrix().GetInverse().Transform(point);
    const GRectF& r = pDocument->GetViewRect();
    if (!(local.x >= r.Left && local.x <= r.Right && local.y >= r.Top && local.y <= r.Bottom))
        return nullptr;
    if (testAll || IsSelectable())
        return this;
    // A link under the point takes the mouse (its release follows the link).
    if ((Flags & Flag_Html) && pDocument->GetDocument()->IsUrlSeen() &&
        pDocument->IsUrlAtPoint(local.x - r.Left, local.y - r.Top))
        return this;
    // Elsewhere a non-selectable field gives the mouse to the nearest
    // ancestor that acts as a button.
    for (GMvASCharacter* p = GetParent(); p; p = p->GetParent()) {
        GMvSprite* sprite = p->ToSprite();
        // The search stops at the first ancestor that is not a sprite, and the ignored character
        // is passed over.
        if (!sprite)
            return nullptr;
        if (sprite != ignore && sprite->ActsAsButton())
            return sprite;
    }
    return nullptr;
}
