/*
 * Lays one paragraph of a document view out into lines of glyphs, which it inserts into the view's
 * line buffer. Run stores the output pointers, opens the first line with BeginLine and calls
 * LayChar once per character until CharIndex passes the paragraph's end. LayChar picks an image or
 * a font, measures the character, applies kerning and tests the wrap. Then it either adds a glyph
 * to the scratch inserter or ends the line, after rolling State back to BreakState or
 * LineStartState. EndLine copies the scratch into a new line and starts the next one.
 * SetShownInsertion must come before Run, because layout reads InsStart and InsLength throughout.
 */
#include "Gmv/Text/GMvTextParagraphLayout.h"

#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Kernel/GSaturate.h"
#include "Gmv/Kernel/GStd.h"
#include "Gmv/Loader/GMvFontResource.h"
#include "Gmv/Text/GMvFontManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// kBulletIndent replaces the format's indent on a bulleted paragraph's first line. kBulletAdvance
// is where the pen stands after the bullet glyph.
const wchar16 kBulletChar = 0x2022;
const SInt32 kBulletAdvance = 300;
const SInt32 kBulletIndent = 400;

// White space that allows a break and that justification counts (U+00A0 not).
bool IsBreakSpace(wchar16 c)
{
    // NUL counts as a break space, so the last paragraph's closing 0 is treated like a trailing
    // space. LayChar still treats U+00A0 as white space for drawing.
    return c != 0xA0 && (c == 0 || G_iswspace(c));
}

// How far an image may reach above or below the baseline (twips): what a
// line's baseline can hold, so lines stay far from the 32-bit limits
// whatever a descriptor holds.
const float kImageReach = 65535;

// An image's width on the line: never more than a glyph can advance.
SInt32 ImageWidth(const GMvTextImageDesc* image)
{
    // The comparison is done as UInt32, so the cast back to SInt32 stays positive.
    return (SInt32)std::min<UInt32>(image->ScreenWidth, GMvTextImageDesc::MaxScreenTwips);
}

// Converts through GSaturate with bounds of ±2,000,000,000, so a huge float advance or width
// cannot give an out-of-range SInt32.
SInt32 Trunc(float v) { return GSaturate<SInt32>(v, -2000000000, 2000000000); }

} // namespace

GMvTextParagraphLayout::GMvTextParagraphLayout(GMvTextDocView* view, GMvTextParagraph* paragraph)
    : pView(view), pPara(paragraph), pText(paragraph->GetText()), Size(paragraph->GetSize()),
      // A line holds at most all the paragraph's characters, a bullet and a dash.
      Glyphs((UPInt)paragraph->GetSize() + 4), Slots(((UPInt)paragraph->GetSize() + 4) * 3)
{
    // pFormat is never null after this: a paragraph without a format reads the members' own empty
    // format.
    pFormat = paragraph->GetFormat() ? paragraph->GetFormat() : &EmptyFormat;
    EndChar = view->GetDocument()->GetEndChar();
    pDefaultFormat = view->GetDocument()->GetDefaultTextFormat();
    WordWrap = view->IsWordWrap();
    Password = view->IsPassword();
    GMvTextDocView::DocumentListener* l = view->GetListener();
    ListenerWraps = WordWrap && l && (l->HandlerMask & GMvTextDocView::DocumentListener::Wants_WordWrapping);
    // SizeFactor stays 1 unless the view has marked its fonts as scaled.
    if (view->GetDirtyFlags() & GMvTextDocView::Dirty_FontScaled)
        SizeFactor = view->FontScaleFactor / 20.0f;
    const GRectF& tr = view->GetTextRect();
    AvailWidth = Trunc(tr.Right - tr.Left);
    // Format margins and indents are multiplied by 20 to give twips. For example, left margin 5
    // and block indent 10 give (5 + 10) * 20 = 300.
    LeftOffset = ((SInt32)pFormat->GetLeftMargin() + (SInt32)pFormat->GetBlockIndent()) * 20;
    RightMargin = (SInt32)pFormat->GetRightMargin() * 20;
    Bullet = pFormat->IsBullet();
    // A bullet takes kBulletIndent whatever indent the format holds.
    FirstIndent = Bullet ? kBulletIndent : (SInt32)pFormat->GetIndent() * 20;
}

GMvTextParagraphLayout::~GMvTextParagraphLayout()
{
    // References still in the scratch (none after a finished line) go back.
    State.Inserter.ResetTo(GMvTextLineBuffer::GlyphInserter(Glyphs.GetDataPtr(), (unsigned)Glyphs.GetSize(),
                                                            Slots.GetDataPtr(), (unsigned)Slots.GetSize()));
    // Each cached handle holds the reference FontFor took for it, either by AddRef or from the
    // manager.
    for (FontChoice& f : Fonts)
        if (f.Handle)
            f.Handle->Release();
}

const GMvTextFormat* GMvTextParagraphLayout::FormatAt(UInt32 i)
{
    // Characters without their own format use the document's default format.
    const GMvTextFormat* f = pPara->GetTextFormatPtr(i);
    return f ? f : pDefaultFormat;
}

// Uses three caches before creating anything. First the last format pointer, then any format whose
// font equals the last one, then the per-format list Fonts. The second case reuses pLastFont
// without adding an entry to Fonts.
GMvFontHandle* GMvTextParagraphLayout::FontFor(const GMvTextFormat* format)
{
    if (format == pLastFormat)
        return pLastFont;
    if (pLastFormat && pLastFont && format->IsFontSame(*pLastFormat)) {
        pLastFormat = format;
        return pLastFont;
    }
    for (const FontChoice& f : Fonts) {
        if (f.Format == format) {
            pLastFormat = format;
            pLastFont = f.Handle;
            return f.Handle;
        }
    }
    GMvFontManager* manager = pView->GetFontManager();
    GMvFontHandle* handle = nullptr;
    // A format carrying its own handle gets an extra reference, so the destructor's Release is
    // balanced.
    if (GMvFontHandle* own = format->GetFontHandle()) {
        own->AddRef();
        handle = own;
    } else if (manager && format->IsFontListPresent() && !format->GetFontList().IsEmpty()) {
        const bool device = (pView->GetOptions() & GMvTextDocView::Option_UseDeviceFont) != 0;
        handle = manager->CreateFontHandle(format->GetFontList().ToCStr(), format->IsBold(), format->IsItalic(), device,
                                           !format->IsSingleFontName());
        // A missing font is logged at most once per view, through the Dirty_MissingLogged flag it
        // shares with LogMissingGlyph.
        if (!handle && !(pView->DirtyFlags & GMvTextDocView::Dirty_MissingLogged) && pView->GetLog()) {
            GMvFontSearchLog search;
            // The lookup is repeated only to fill the search log; any handle it finds is released
            // at once.
            if (GMvFontHandle* again = manager->CreateFontHandle(format->GetFontList().ToCStr(), format->IsBold(),
                                                                 format->IsItalic(), device,
                                                                 !format->IsSingleFontName(), &search))
                again->Release();
            GString field = pView->GetListener() ? pView->GetListener()->GetFieldName() : GString();
            pView->GetLog()->LogMessage(GMvLogConstants::Log_Error, "Missing font \"%s\" in \"%s\". Search log:\n%s",
                                        format->GetFontList().ToCStr(), field.ToCStr(), search.LogText.ToCStr());
            pView->DirtyFlags |= GMvTextDocView::Dirty_MissingLogged;
        }
    }
    // Falls back to the manager's empty font. Without a manager the handle stays null, and callers
    // then use fallback advances and metrics.
    if (!handle && manager)
        handle = manager->GetEmptyFont();
    // A null result is cached too, so a format whose font cannot be found is not searched again
    // for this paragraph.
    Fonts.PushBack(FontChoice{format, handle});
    pLastFormat = format;
    pLastFont = handle;
    return handle;
}

void GMvTextParagraphLayout::AddMetrics(GMvFontHandle* font, float scale)
{
    GMvFont* f = font ? font->GetFont() : nullptr;
    // Metrics are in font units and scaled to twips. With a 12 px font, scale = 12 * 20 / 1024 =
    // 0.234375, so an ascent of 960 units gives 225 twips.
    float a = f ? f->GetAscent() : 0, d = f ? f->GetDescent() : 0, l = f ? f->GetLeading() : 0;
    // A font reporting zero ascent or descent gets fixed values, so a line never gets zero height
    // from it.
    if (a == 0)
        a = 960;
    if (d == 0)
        d = 64;
    // The line keeps the largest ascent, descent and leading among its glyphs.
    State.Ascent = std::max(State.Ascent, a * scale);
    State.Descent = std::max(State.Descent, d * scale);
    State.Leading = std::max(State.Leading, l * scale);
    State.HasFont = true;
}

void GMvTextParagraphLayout::AddFormatData(Glyph* g, GMvFontHandle* font, UInt32 color, GMvTextImageDesc* image,
                                           bool newImage)
{
    // Only changes are recorded: the font when it differs from the line's current one, the colour
    // on a line's first glyph or when it changes, and the image for every image glyph.
    UInt16 which = 0;
    if (font != State.LineFont)
        which |= Glyph::Flag_Font;
    if (!State.ColorSet || color != State.LineColor)
        which |= Glyph::Flag_Color;
    if (newImage)
        which |= Glyph::Flag_Image;
    if (!which)
        return;
    // If the inserter cannot take the data, the line's font and colour stay as they were, so the
    // next glyph tries again.
    if (State.Inserter.AddFormatData(which, font, color, image)) {
        State.LineFont = font;
        State.LineColor = color;
        State.ColorSet = true;
    }
    (void)g;
}

void GMvTextParagraphLayout::BeginLine(bool firstLine)
{
    // Each line reuses the whole scratch from its start. The previous line's entries were already
    // copied out by EndLine.
    State.Inserter = GMvTextLineBuffer::GlyphInserter(Glyphs.GetDataPtr(), (unsigned)Glyphs.GetSize(),
                                                      Slots.GetDataPtr(), (unsigned)Slots.GetSize());
    State.PenX = 0;
    State.Ascent = State.Descent = State.Leading = 0;
    State.HasFont = false;
    State.LineFont = nullptr;
    State.ColorSet = false;
    State.CharCount = 0;
    State.PrevCode = -1;
    State.PrevKerning = false;
    State.PrevWasSpaceOrDash = false;
    State.PrevWasImage = false;
    State.TabIndex = 0;
    HasBreak = false;
    ForcedCount = 0;
    ForcedDash = false;
    CharX.Clear();
    // Only the paragraph's first line is indented.
    LineIndent = firstLine ? FirstIndent : 0;
    if (firstLine && Bullet && Size > 0) {
        // The bullet: the first character's font and colour at two thirds of its size.
        const GMvTextFormat* f = FormatAt(0);
        GMvFontHandle* font = FontFor(f);
        // The format's size in twips / 20, times the font's and the view's scale, gives pixels.
        // For example, 240 twips gives 12 px, so the bullet is drawn at 8 px.
        float sizePx = f->GetFontSizeInTwips() / 20.0f * (font ? font->GetFontScaleFactor() : 1.0f) * SizeFactor;
        Glyph* g = State.Inserter.AddGlyph();
        if (g) {
            GMvFont* ff = font ? font->GetFont() : nullptr;
            g->SetIndex(ff ? ff->GetGlyphIndex(kBulletChar) : -1);
            g->SetAdvance((float)kBulletAdvance);
            g->SetFontSize(sizePx * 2.0f / 3.0f);
            // Length 0: the bullet stands for no character, so text positions and lengths skip it.
            g->SetLength(0);
            AddFormatData(g, font, f->IsColorPresent() ? f->GetColor32() : 0xFF000000u, nullptr, false);
            State.PenX = kBulletAdvance;
            // A word-wrap restart at the line's start puts this back on the bullet.
            State.PrevAdvance = kBulletAdvance;
            State.PrevAdvanceExact = (float)kBulletAdvance;
            // Line metrics use the full font size, not the bullet's reduced size.
            AddMetrics(font, sizePx * 20.0f / 1024.0f);
        }
    }
    // Taken after the bullet, so a rollback to the line's start keeps the bullet.
    LineStartState = State;
}

void GMvTextParagraphLayout::LogMissingGlyph(GMvFontHandle* font, wchar16 c)
{
    // Nothing is logged once the view has logged a missing font or glyph, when there is no log, or
    // when the character has no font.
    if ((pView->DirtyFlags & GMvTextDocView::Dirty_MissingLogged) || !pView->GetLog() || !font)
        return;
    GMvFont* f = font->GetFont();
    GMvFontSearchLog search;
    // Searches for the font again only to collect a search log for the message.
    if (GMvFontManager* m = pView->GetFontManager())
        if (GMvFontHandle* again = m->CreateFontHandle(font->GetFontName(), 0, true, &search))
            again->Release();
    GString field = pView->GetListener() ? pView->GetListener()->GetFieldName() : GString();
    pView->GetLog()->LogMessage(GMvLogConstants::Log_Error,
                                "Missing \"%s\" glyph '%c' (0x%x) in \"%s\".\nFont has %u glyphs, ranges %s.\nSearch log: \n%s",
                                font->GetFontName(), (char)(c & 0xFF), (unsigned)c, field.ToCStr(),
                                f ? f->GetGlyphShapeCount() : 0u, f ? f->GetCharRanges().ToCStr() : "",
                                search.LogText.ToCStr());
    pView->DirtyFlags |= GMvTextDocView::Dirty_MissingLogged;
}

bool GMvTextParagraphLayout::LayChar(UInt32 i)
{
    // The listener's break: once the line holds the forced count, the line ends before this
    // character, with the dash the listener asked for. CharIndex is unchanged, so this character
    // opens the next line.
    if (ForcedCount && State.CharCount >= ForcedCount) {
        if (ForcedDash)
            AddDashGlyph();
        EndLine(false, true);
        return false;
    }
    const wchar16 c = pText[i];
    const bool last = i + 1 == Size;
    // Only the last character can be the closing NUL or the paragraph's end character. A CR or LF
    // elsewhere is laid like any other character.
    const bool isNul = last && c == 0;
    const bool isEnd = last && !isNul && (c == EndChar || c == 13 || c == 10);
    const wchar16 shown = (Password && !isNul) ? (wchar16)'*' : c;
    // A password shows its end character as "*" too; else it is half a space.
    const bool halfSpace = isNul || (isEnd && !Password);
    const GMvTextFormat* fmt = FormatAt(i);
    // A substitution may stand for several characters; an image format for one.
    UInt32 covered = 1;
    GMvTextImageDesc* image = nullptr;
    // End characters, the closing NUL and password text never become images.
    if (!Password && !isEnd && !isNul) {
        image = SubstitutionAt(i, &covered);
        if (!image)
            image = fmt->GetImageDesc();
    }
    GMvFontHandle* font = image ? nullptr : FontFor(fmt);
    GMvFont* f = font ? font->GetFont() : nullptr;
    // scale converts font units (1024 per em) to twips. For example, 12 px gives 0.234375, so a
    // 512-unit advance is 120 twips.
    const float sizePx = fmt->GetFontSizeInTwips() / 20.0f * (font ? font->GetFontScaleFactor() : 1.0f) * SizeFactor;
    const float scale = sizePx * 20.0f / 1024.0f;
    const bool isTab = shown == 9;
    // An image is never white space, whatever character stands for it.
    const bool white = !image && (halfSpace || G_iswspace(shown) || shown == 0xA0);

    // The break opportunity before this character.
    if (WordWrap && State.CharCount > 0 && State.PrevWasSpaceOrDash && !State.PrevWasImage) {
        BreakState = State;
        HasBreak = true;
    }

    int index = -1;
    float advance = 0;
    if (image) {
        // An image is 40 twips wider than its screen width. The wrap test below uses the width
        // without these 40.
        advance = (float)ImageWidth(image) + 40;
    } else if (halfSpace) {
        index = f ? f->GetGlyphIndex(' ') : -1;
        // Without a font, 512 font units stand in for a space's advance.
        advance = (f ? f->GetAdvance(index) : 512) * scale / 2;
    } else if (isTab) {
        UInt32 stopCount = 0;
        const UInt32* stops = pFormat->GetTabStops(&stopCount);
        SInt32 target = State.PenX;
        // The paragraph's tab stops are used in order, one per tab on each line. A stop left of
        // the pen still uses up its entry and gives a zero advance.
        if (stops && State.TabIndex < stopCount) {
            SInt32 stop = (SInt32)std::min<UInt32>(stops[State.TabIndex++], 100000000u) * 20;
            if (stop > State.PenX)
                target = stop;
        } else {
            // Default stops lie 8 * floor((2 * sizePx + 8) / 8) * 20 twips apart. For 12 px:
            // floor(32 / 8) = 4, so the interval is 640. A pen at 1000 goes to 2 * 640 = 1280, an
            // advance of 280.
            SInt32 interval = 8 * (SInt32)std::floor((2 * sizePx + 8) / 8) * 20;
            // Kerning may leave the pen left of 0: the multiple above it is floored.
            if (interval > 0)
                target = (SInt32)((SInt64)std::floor((double)State.PenX / interval) + 1) * interval;
        }
        advance = (float)(target - State.PenX);
    } else {
        index = f ? f->GetGlyphIndex(shown) : -1;
        if (index < 0)
            LogMissingGlyph(font, shown);
        advance = (f ? f->GetAdvance(index) : 512) * scale;
        // Letter spacing is added in twips after scaling, so it does not grow with the font size.
        if (fmt->IsLetterSpacingPresent())
            advance += fmt->GetLetterSpacingInTwips();
    }
    const SInt32 adv = Trunc(advance);

    // Kerning with the character before, on this line: it changes the
    // previous glyph's stored advance, and the pen moves by the same amount,
    // so every x taken from the pen (the wrap test, tabs, widths, the
    // listener's positions) is the sum of the stored advances. A line that
    // ends before this character takes both back.
    SInt32 kernShift = 0;
    // Kerning needs a previous glyph on this line, from a font with kerning on, with a character
    // code. It is not applied to an image or a tab.
    if (State.PrevKerning && State.PrevCode >= 0 && State.PrevFont && !image && !isTab) {
        Glyph* prev = State.Inserter.GetLastGlyph();
        if (prev && State.PrevFont->GetFont()) {
            float k = State.PrevFont->GetFont()->GetKerningAdjustment((unsigned)State.PrevCode, shown) * scale;
            if (k != 0) {
                const SInt32 before = prev->GetAdvance();
                // The previous glyph's exact advance plus the pair's kerning is scaled by this
                // character's scale, not the previous one's.
                prev->SetAdvance((float)Trunc(State.PrevAdvanceExact + k));
                // By what the glyph stores, which limits its advance.
                const SInt64 pen = (SInt64)State.PenX + prev->GetAdvance() - before;
                const SInt32 moved = (SInt32)std::max<SInt64>(-0x3FFFFFFF, std::min<SInt64>(pen, 0x3FFFFFFF));
                kernShift = moved - State.PenX;
                State.PenX = moved;
            }
        }
    }

    // Word wrap: a character that is not white space and does not fit.
    if (WordWrap && !white && State.CharCount > 0) {
        SInt32 right = State.PenX + (image ? ImageWidth(image) : adv);
        // For example, with AvailWidth 4000, RightMargin 200, LeftOffset 100 and no indent, a
        // character fits while its right edge is at most 3700.
        if ((SInt64)right + LeftOffset + LineIndent > (SInt64)AvailWidth - RightMargin) {
            UInt32 forced = 0;
            bool dash = false;
            // The listener is asked at most once per line (ForcedCount is still 0), and only after
            // a glyph with font metrics was laid.
            if (ListenerWraps && State.HasFont && ForcedCount == 0 && OfferBreakToListener(i, &forced, &dash)) {
                // A forced count equal to the normal break position, or zero, falls through to the
                // normal break. The listener's dash request is still kept in that case.
                if (forced != (HasBreak ? BreakState.CharCount : State.CharCount) && forced > 0) {
                    // The restart is the last break opportunity if it lies within the forced
                    // count, else the line's start. Characters are then laid again from there
                    // until the count reached is the forced one.
                    LineState restart = (HasBreak && BreakState.CharCount <= forced) ? BreakState : LineStartState;
                    State.Inserter.ResetTo(restart.Inserter);
                    if (State.Inserter.GetLastGlyph())
                        State.Inserter.GetLastGlyph()->SetAdvance((float)restart.PrevAdvance);
                    State = restart;
                    // CharX is cut back to the characters the restored state holds.
                    CharX.Resize(State.CharCount);
                    HasBreak = false;
                    ForcedCount = forced;
                    ForcedDash = dash;
                    return true;  // lay again from there
                }
            }
            // The line ends before this character: the pair's kerning goes.
            if (kernShift != 0) {
                State.Inserter.GetLastGlyph()->SetAdvance((float)State.PrevAdvance);
                State.PenX -= kernShift;
            }
            // A dash is added only when a word is split, that is, when the line has no break
            // opportunity.
            if (dash && !HasBreak)
                AddDashGlyph();
            if (HasBreak) {
                State.Inserter.ResetTo(BreakState.Inserter);
                State = BreakState;
                // Kerning with a later character may have changed the break point's last glyph;
                // its stored advance is put back.
                if (Glyph* g = State.Inserter.GetLastGlyph())
                    g->SetAdvance((float)State.PrevAdvance);
            }
            // CharIndex now names the first character of the next line, and Run's loop continues
            // from it.
            EndLine(false, true);
            return false;
        }
    }

    Glyph* g = State.Inserter.AddGlyph();
    if (!g) {
        // CharIndex still moves on, so Run's loop cannot repeat this character forever.
        State.CharIndex = i + 1;  // cannot happen: the scratch holds the whole paragraph
        return false;
    }
    // A tab gets no glyph index, so it draws nothing and only advances the pen.
    g->SetIndex(isTab ? -1 : index);
    g->SetAdvance((float)adv);
    g->SetFontSize(image ? 0 : sizePx);
    // The length is the number of characters the glyph stands for. The closing NUL has length 0
    // and adds no text length.
    g->SetLength(isNul ? 0 : covered);
    // A glyph of the shown insertion is left out of the line's text length in EndLine.
    if (IsShownInsertion(i))
        g->Set(Glyph::Flag_Highlightable);
    if (white || isTab)
        g->Set(Glyph::Flag_Invisible);
    if (isEnd || isNul)
        g->Set(Glyph::Flag_NewLine);
    if (fmt->IsUnderline())
        g->Set(Glyph::Flag_Underline);
    if (fmt->HasUrl())
        g->Set(Glyph::Flag_Url);
    if (image)
        g->Set(Glyph::Flag_Image);
    const UInt32 color = fmt->IsColorPresent() || fmt->IsAlphaPresent() ? fmt->GetColor32() : 0xFF000000u;
    // An image keeps the line's current font, so only the image and colour data are recorded for
    // it.
    AddFormatData(g, image ? State.LineFont : font, color, image, image != nullptr);

    if (ListenerWraps) {
        // Positions are measured from after the bullet, so the listener sees the first character
        // at 0.
        CharX.PushBack((float)(State.PenX - (Bullet && FirstLine ? kBulletAdvance : 0)));
        for (UInt32 k = 1; k < covered; ++k)
            CharX.PushBack(0);  // the characters sharing the image's glyph
        if (covered > 1)
            MarkSharedChars(i + 1, covered - 1);
    }
    // However many huge glyphs a line holds, the pen stays far from the limit.
    State.PenX = (SInt32)std::min<SInt64>((SInt64)State.PenX + adv, 0x3FFFFFFF);
    // The closing NUL is not counted, so a forced count never includes it.
    if (!isNul)
        State.CharCount += covered;
    if (image) {
        // The image's origin sits on the baseline; its top lies -ty above it.
        const float above = std::min(kImageReach, std::max(-kImageReach, -image->Matrix.M[1][2]));
        const float height = (float)std::min<UInt32>(image->ScreenHeight, GMvTextImageDesc::MaxScreenTwips);
        State.Ascent = std::max(State.Ascent, above);
        State.Descent = std::max(State.Descent, height - above);
    } else {
        AddMetrics(font, scale);
    }
    State.PrevCode = image ? -1 : shown;  // no kerning pair with an image
    State.PrevFont = font;
    State.PrevScale = scale;
    State.PrevKerning = fmt->IsKerning();
    State.PrevAdvance = adv;
    State.PrevAdvanceExact = advance;
    // A password's '*' is not a break space, so a hidden password line can only break at a dash.
    State.PrevWasSpaceOrDash = !image && (IsBreakSpace(Password ? (wchar16)'*' : c) || shown == '-');
    State.PrevWasImage = image != nullptr;
    // CharIndex moves past every character an image substitution covers.
    State.CharIndex = i + covered;

    if (isEnd || isNul) {
        EndLine(true, false);
        return false;
    }
    return true;
}

GMvTextImageDesc* GMvTextParagraphLayout::SubstitutionAt(UInt32 i, UInt32* covered) const
{
    // Characters of the shown insertion are never replaced by an image.
    if (!pView->GetImageSubstitutionCount() || IsShownInsertion(i))
        return nullptr;
    // Neither the paragraph's end nor a shown composition can be covered.
    UInt32 limit = Size - i;
    // For example, Size 10, i 3 and a final CR give a limit of 6. If a shown insertion starts at
    // 5, the limit becomes 2.
    const wchar16 last = pText[Size - 1];
    if (last == 0 || last == EndChar || last == 13 || last == 10)
        --limit;
    if (InsLength && i < InsStart)
        limit = std::min(limit, InsStart - i);
    UPInt matched = 0;
    GMvTextImageDesc* image = pView->FindImageSubstitution(pText + i, limit, &matched);
    if (!image || matched == 0)
        return nullptr;
    *covered = (UInt32)matched;
    return image;
}

void GMvTextParagraphLayout::MakeQueryText()
{
    // Made once per paragraph. Later calls keep the copy and any marks MarkSharedChars made in it.
    if (!QueryText.IsEmpty())
        return;
    QueryText.Resize((UPInt)Size + 1);
    for (UInt32 k = 0; k < Size; ++k)
        QueryText[k] = pText[k];
    QueryText[Size] = 0;
}

void GMvTextParagraphLayout::MarkSharedChars(UInt32 from, UInt32 count)
{
    MakeQueryText();
    // Only the listener's copy is changed; pText stays as it was.
    for (UInt32 k = from; k < from + count && k < Size; ++k)
        QueryText[k] = 0xA0;
}

bool GMvTextParagraphLayout::OfferBreakToListener(UInt32 i, UInt32* forced, bool* dash)
{
    MakeQueryText();
    const UInt32 lineStart = LineStartState.CharIndex;
    GMvTextWrapQuery q;
    q.Text = QueryText.GetDataPtr();
    // The text's length: the last paragraph's closing 0 is not a character.
    q.TextLength = (Size > 0 && pText[Size - 1] == 0) ? Size - 1 : Size;
    // The character being laid has no position yet. The pushed value gives the right edge of the
    // last laid one and is popped after the call.
    CharX.PushBack((float)(State.PenX - (Bullet && FirstLine ? kBulletAdvance : 0)));  // right edge of the last
    q.CharX = CharX.GetDataPtr();
    q.LineStart = lineStart;
    q.CharCount = State.CharCount;
    const float bulletShift = (Bullet && FirstLine) ? (float)kBulletAdvance : 0.0f;
    // The text rectangle's width: margins and indent are left to the
    // translator, only the bullet (which stands for no character) is taken off.
    q.AvailableWidth = (float)AvailWidth - bulletShift;
    Glyph* lastGlyph = State.Inserter.GetLastGlyph();
    // The line's width without the last laid glyph.
    q.LineWidth = (float)(State.PenX - (lastGlyph ? lastGlyph->GetAdvance() : 0)) - bulletShift;
    // The width up to the break opportunity, without the glyph before it (the space or dash it
    // follows).
    q.BreakWidth = HasBreak ? (float)(BreakState.PenX - BreakState.PrevAdvance) - bulletShift : q.LineWidth;
    GMvFont* f = State.PrevFont ? State.PrevFont->GetFont() : nullptr;
    int dashIndex = f ? f->GetGlyphIndex('-') : -1;
    // In the font's units (1024 per em), not scaled to the font size.
    q.DashWidth = dashIndex > 0 ? f->GetGlyphWidth(dashIndex) : 0;
    q.BreakPos = HasBreak ? BreakState.CharCount : State.CharCount;
    q.AddDash = false;
    const UPInt given = q.BreakPos;
    bool used = pView->GetListener()->OnTranslatorWordWrapping(pView, &q);
    CharX.PopBack();
    (void)i;
    if (!used)
        return false;
    *forced = (UInt32)std::min<UPInt>(q.BreakPos, State.CharCount);
    if (*forced == 0 && given > 0)
        *forced = 1;  // every line keeps a character
    *dash = q.AddDash;
    return true;
}

void GMvTextParagraphLayout::AddDashGlyph()
{
    // The dash uses the font and scale of the last laid character.
    GMvFontHandle* font = State.PrevFont;
    GMvFont* f = font ? font->GetFont() : nullptr;
    Glyph* g = State.Inserter.AddGlyph();
    if (!g || !f)
        return;
    int index = f->GetGlyphIndex('-');
    GRectF bounds;
    f->GetGlyphBounds(index, &bounds);
    // The 20 twips of room are added after scaling.
    float adv = std::max(f->GetAdvance(index) * State.PrevScale, bounds.Right * State.PrevScale + 20);
    g->SetIndex(index);
    g->SetAdvance((float)Trunc(adv));
    // Turns the previous scale back into pixels: 0.234375 * 1024 / 20 = 12.
    g->SetFontSize(State.PrevScale * 1024.0f / 20.0f);
    // Length 0: the dash stands for no character and adds no text length.
    g->SetLength(0);
    State.PenX += Trunc(adv);
}

void GMvTextParagraphLayout::EndLine(bool endsParagraph, bool wrapped)
{
    GMvTextLineBuffer::GlyphInserter& ins = State.Inserter;
    const unsigned n = ins.GetGlyphCount();
    if (wrapped && n)
        ins.GetGlyph(n - 1)->Set(Glyph::Flag_WordWrapEnd);

    // Widths: the full pen width, and without trailing white space.
    SInt32 visible = State.PenX;
    unsigned trailing = n;
    // Trailing spaces, tabs and end characters do not count toward the visible width that
    // alignment uses.
    while (trailing > 0 && ins.GetGlyph(trailing - 1)->Has(Glyph::Flag_Invisible)) {
        visible -= ins.GetGlyph(trailing - 1)->GetAdvance();
        --trailing;
    }
    UInt32 textLength = 0;
    for (unsigned k = 0; k < n; ++k)
        if (!ins.GetGlyph(k)->Has(Glyph::Flag_Highlightable))
            textLength += ins.GetGlyph(k)->GetLength();

    const int align = pFormat->IsPresent(GMvTextParagraphFormat::Present_Alignment) ? pFormat->GetAlignment() : 0;
    const bool rightOrCenter = align == GMvTextParagraphFormat::Align_Right || align == GMvTextParagraphFormat::Align_Center;
    SInt32 x;
    // A right-aligned line ignores the left margin and indent. For example, 4000 - (1000 + 200) =
    // 2800, never less than 0.
    if (align == GMvTextParagraphFormat::Align_Right)
        x = std::max<SInt32>(0, AvailWidth - (visible + RightMargin));
    else if (align == GMvTextParagraphFormat::Align_Center)
        x = std::max<SInt32>(LeftOffset, LeftOffset + (AvailWidth - LeftOffset) / 2 - (visible + RightMargin) / 2);
    else
        x = LeftOffset + LineIndent;

    // Justification widens the spaces of a wrapped line.
    SInt32 growth = 0;
    // Only a wrapped line is justified, never a paragraph's last line.
    if (align == GMvTextParagraphFormat::Align_Justify && WordWrap && !endsParagraph) {
        const UInt32 lineStart = LineStartState.CharIndex;
        unsigned spaces = 0;
        for (unsigned k = 0, ch = 0; k < trailing; ++k) {
            const Glyph* g = ins.GetGlyph(k);
            // Zero-length glyphs (the bullet, a dash) are skipped. ch follows the text through
            // each glyph's length.
            if (g->GetLength() == 0)
                continue;
            wchar16 c = lineStart + ch < Size ? pText[lineStart + ch] : 0;
            ch += g->GetLength();  // an image may stand for several characters
            if (g->Has(Glyph::Flag_Invisible) && !g->Has(Glyph::Flag_NewLine) && IsBreakSpace(c))
                ++spaces;
        }
        // h is the room left on the line, less 30 twips. For example, h = 301 with 3 spaces gives
        // each a share of 100, and growth records the full 301.
        SInt32 h = Trunc((float)AvailWidth - 30) - RightMargin - LeftOffset - LineIndent - visible;
        if (spaces && h > 0) {
            SInt32 share = h / (SInt32)spaces;
            for (unsigned k = 0; k < n; ++k) {
                Glyph* g = ins.GetGlyph(k);
                if (g->Has(Glyph::Flag_Invisible) && !g->Has(Glyph::Flag_NewLine))
                    g->SetAdvance((float)(g->GetAdvance() + share));
            }
            growth = h;
        }
    }

    const float leadingF = pFormat->IsPresent(GMvTextParagraphFormat::Present_Leading)
                               ? (float)pFormat->GetLeading() * 20.0f
                               : State.Leading;
    // Rounds to the nearest twip, then down to a multiple of 20. For example, 47.6 gives 48, then
    // 40.
    const SInt32 leading = Trunc(leadingF + 0.5f) / 20 * 20;
    const SInt32 height = Trunc(State.Ascent + State.Descent);
    // A right or centre line's width is its visible width plus the right margin. Other lines use
    // the full pen width and any justification growth.
    SInt32 width = rightOrCenter ? visible + RightMargin : State.PenX + growth;
    if (width < 0)
        width = 0;
    // The line's document position leaves out the shown insertion.
    const SInt32 textPos = (SInt32)(pPara->GetStartPos() + DocIndex(LineStartState.CharIndex));
    // The long form is taken under auto-fit, or when a value does not fit the short form.
    const bool longForm = pView->GetAutoFit() != GMvTextDocView::AutoFit_None ||
                          !GMvTextLineBuffer::Line::FitsShortForm(n, textPos, textLength, leading, height, width);
    GMvTextLineBuffer::Line* line =
        pView->Lines.InsertNewLine(*pLineIndex, n, ins.GetSlotCount(), longForm);
    if (line) {
        // The glyphs and format slots are copied as raw bytes into the new line, which takes over
        // the references they hold.
        std::memcpy(line->GetGlyphs(), ins.GetGlyph(0), (UPInt)n * sizeof(Glyph));
        if (ins.GetSlotCount())
            std::memcpy(line->GetFormatData(), Slots.GetDataPtr(), ins.GetSlotCount() * sizeof(GMvTextLineBuffer::FormatSlot));
        line->SetInitialized();
        line->SetParagraphId(pPara->GetParagraphId());
        line->SetParagraphModId((UInt16)pPara->GetChangeCount());
        line->SetTextPos(textPos);
        line->SetTextLength(textLength);
        line->SetOffsetX(x);
        line->SetOffsetY(*pY);
        line->SetWidth(width);
        line->SetHeight(height);
        line->SetBaseline(Trunc(State.Ascent));
        line->SetLeading(leading);
        ++*pLineIndex;
    } else {
        // Out of memory: the references of the scratch go back.
        ins.ResetTo(GMvTextLineBuffer::GlyphInserter(Glyphs.GetDataPtr(), (unsigned)Glyphs.GetSize(),
                                                     Slots.GetDataPtr(), (unsigned)Slots.GetSize()));
    }
    // y stays far from the 32-bit limit however many huge lines follow.
    *pY = (SInt32)std::min<SInt64>((SInt64)*pY + height + leading, 0x3FFFFFFF);
    // The paragraph's widest extent includes the margins, indent and justification growth.
    const SInt64 extent = (SInt64)LeftOffset + LineIndent + State.PenX + (rightOrCenter ? RightMargin : 0) + growth;
    if (extent > (SInt64)*pMaxWidth)
        *pMaxWidth = (UInt32)std::min<SInt64>(extent, 0x7FFFFFFF);
    if (rightOrCenter)
        *pAligned = true;
    // The next lines of the paragraph carry no bullet and no first-line indent.
    FirstLine = false;
    // The line owns the references now: the scratch starts empty.
    const UInt32 next = State.CharIndex;
    BeginLine(false);
    State.CharIndex = next;
    // Both the working state and the rollback point start at the next character.
    LineStartState.CharIndex = next;
}

void GMvTextParagraphLayout::Run(UPInt* lineIndex, SInt32* y, UInt32* maxWidth, bool* aligned)
{
    // The outputs must be stored before BeginLine, because EndLine writes through them.
    pLineIndex = lineIndex;
    pY = y;
    pMaxWidth = maxWidth;
    pAligned = aligned;
    if (Size == 0)
        return;  // a paragraph always holds its end character or NUL
    // The bullet, if any, is laid before any character.
    BeginLine(true);
    State.CharIndex = 0;
    LineStartState.CharIndex = 0;
    // Every line takes at least one character, so this ends.
    while (State.CharIndex < Size)
        LayChar(State.CharIndex);
}
