/*
 * Lets a host translator choose a line break. The layout's query is converted from twips to pixels
 * by dividing by 20, OnWordWrapping is called, and the chosen break and dash flag are copied back
 * only if the translator accepts.
 */
#include "Gmv/Text/GMvTextWordWrap.h"

#include "Gmv/Kernel/GArray.h"
#include "Gmv/Kernel/GMvTranslator.h"
#include "Gmv/Text/GMvTextDocView.h"

bool GMv_TranslatorWordWrap(GMvTranslator* translator, GMvTextWrapQuery* q)
{
    if (!translator || !q)
        return false;
    // Character edges in pixels: the first CharCount entries.
    garray<float> widths;
    // The loop fills CharCount + 1 entries, so CharX must hold that many: three characters need
    // four.
    if (!widths.Resize(q->CharCount + 1))
        return false;
    for (UPInt i = 0; i <= q->CharCount; ++i)
        widths[i] = q->CharX ? q->CharX[i] / 20.0f : 0.0f;
    GMvLineFormatDesc desc;
    desc.pParaText = q->Text;
    desc.ParaTextLen = q->TextLength;
    desc.pWidths = widths.GetDataPtr();
    desc.LineStartPos = q->LineStart;
    desc.NumCharsInLine = q->CharCount;
    desc.VisibleRectWidth = q->AvailableWidth / 20.0f;
    desc.CurrentLineWidth = q->LineWidth / 20.0f;
    desc.LineWidthBeforeWordWrap = q->BreakWidth / 20.0f;
    desc.DashSymbolWidth = q->DashWidth / 20.0f;  // font units, divided as the widths are
    desc.ProposedWordWrapPoint = q->BreakPos;
    // Hyphenation starts off; the translator turns it on to ask for a dash.
    desc.UseHyphenation = false;
    if (!translator->OnWordWrapping(&desc))
        return false;
    q->BreakPos = desc.ProposedWordWrapPoint;
    q->AddDash = desc.UseHyphenation;
    return true;
}
