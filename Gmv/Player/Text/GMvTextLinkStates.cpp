/*
 * Tracks the hyperlink runs of a styled text document and swaps their formats as mice hover over
 * and press them. Collect finds URL runs, joins adjacent runs with the same URL and saves a copy
 * of each. ApplyLinkStyles lays the sheet's "a" and "a:link" styles on each run and saves again.
 * Change keeps per-mouse flags and per-link counts: it restyles with "a:hover" or "a:active" on
 * the first entry and puts the saved copy back when the last state ends. Links are referenced by
 * 1-based index, with 0 meaning none, so Collect resets every mouse.
 */
#include "Gmv/Player/Text/GMvTextLinkStates.h"

#include "Gmv/Text/GMvTextStyleTable.h"

namespace {

// The sheet's styles of the names, laid over an empty format in order.
bool LinkFormat(const GMvTextStyleTable* sheet, std::initializer_list<const char*> names, GMvTextFormat* out)
{
    bool any = false;
    for (const char* name : names)
        if (const GMvTextStyle* s = sheet->GetStyle(name)) {
            *out = out->Merge(s->TextFormat);
            any = true;
        }
    return any;
}

}  // namespace

void GMvTextLinkStates::Collect(GMvStyledText* document)
{
    // Mouse link indices refer to the old list, so every mouse is reset with it.
    Links.clear();
    for (Mouse& m : Mice)
        m = Mouse();
    GString url;
    Link* open = nullptr;
    for (UPInt pi = 0; pi < document->GetParagraphCount(); ++pi) {
        const GMvTextParagraph* p = document->GetParagraph(pi);
        p->ForEachSegment([&](const GMvTextParagraph::Segment& seg) {
            const GMvTextFormat* f = seg.Format;
            const UPInt start = p->GetStartPos() + seg.Start;
            // Any segment without a URL closes the open link, so the same URL after a gap starts a
            // new link.
            if (!f || !f->HasUrl()) {
                open = nullptr;
                return;
            }
            // A link at 10 with length 5 followed by a segment at 15 with the same URL becomes one
            // link of length 10.
            if (open && open->Range.End() == start && f->GetUrl() == url) {
                open->Range.Length += seg.Length;
                return;
            }
            Links.push_back(Link());
            open = &Links.back();
            open->Range.Start = start;
            open->Range.Length = seg.Length;
            url = f->GetUrl();
        }, 0, p->GetLength());
    }
    for (Link& l : Links)
        l.Saved = document->CopyRange(l.Range.Start, (SPInt)l.Range.End());
}

void GMvTextLinkStates::ApplyLinkStyles(GMvTextDocView* view, const GMvTextStyleTable* sheet)
{
    for (Link& l : Links) {
        GMvTextFormat format;
        if (sheet && LinkFormat(sheet, {"a", "a:link"}, &format))
            view->SetTextFormat(format, l.Range.Start, (SPInt)l.Range.End());
        // The copy is taken after link styling, so putting it back restores the link look rather
        // than the unstyled text.
        l.Saved = view->GetDocument()->CopyRange(l.Range.Start, (SPInt)l.Range.End());
    }
}

unsigned GMvTextLinkStates::FindLink(const GMvTextRange& range) const
{
    for (UPInt i = 0; i < Links.size(); ++i) {
        const GMvTextRange& r = Links[i].Range;
        // The overlap test uses half-open ranges, so a range that only touches a link does not
        // match. The result is 1-based.
        if (r.Start < range.End() && range.Start < r.End())
            return (unsigned)i + 1;
    }
    return 0;
}

void GMvTextLinkStates::PutBack(GMvTextDocView* view, Link& link)
{
    GMvStyledText* doc = view->GetDocument();
    // Nothing is restored when no copy was saved or the document has shrunk below the link's end.
    if (!link.Saved || link.Range.End() > doc->GetLength())
        return;
    doc->Remove(link.Range.Start, (SPInt)link.Range.Length);
    doc->InsertStyled(*link.Saved, link.Range.Start);
}

void GMvTextLinkStates::Restyle(GMvTextDocView* view, const GMvTextStyleTable* sheet, Link& link, const char* pseudo)
{
    PutBack(view, link);
    GMvTextFormat format;
    // Restyling happens only when the sheet defines the pseudo-class; otherwise the link stays at
    // its saved look.
    if (sheet->GetStyle(pseudo) && LinkFormat(sheet, {"a", "a:link", pseudo}, &format))
        view->SetTextFormat(format, link.Range.Start, (SPInt)link.Range.End());
}

void GMvTextLinkStates::Change(GMvTextDocView* view, const GMvTextStyleTable* sheet, Kind kind, unsigned mouse,
                               const GMvTextRange* range)
{
    // Events with no sheet or a mouse index outside the table are ignored.
    if (!sheet || mouse >= MaxMice)
        return;
    Mouse& m = Mice[mouse];
    switch (kind) {
    case Pressed:
    case Hover: {
        bool& flag = kind == Pressed ? m.Pressed : m.Hover;
        // A repeated press or hover from the same mouse is ignored, so each mouse counts at most
        // once per state.
        if (flag)
            return;
        // A mouse already on a link keeps it; the range is searched only when the mouse has none.
        if (!m.Link && range)
            m.Link = FindLink(*range);
        if (!m.Link || m.Link > Links.size())
            return;
        flag = true;
        Link& l = Links[m.Link - 1];
        if (kind == Pressed) {
            // Only the first press across all mice applies the active style.
            if (l.PressedCount++ == 0)
                Restyle(view, sheet, l, "a:active");
        } else if (l.HoverCount != 0) {
            ++l.HoverCount;
        } else if (l.PressedCount == 0) {
            l.HoverCount = 1;
            Restyle(view, sheet, l, "a:hover");
        }
        return;
    }
    case Released:
    case HoverEnded: {
        bool& flag = kind == Released ? m.Pressed : m.Hover;
        if (!m.Link || !flag || m.Link > Links.size())
            return;
        flag = false;
        Link& l = Links[m.Link - 1];
        // The mouse forgets its link once it neither hovers nor presses.
        if (!m.Hover && !m.Pressed)
            m.Link = 0;
        unsigned& count = kind == Released ? l.PressedCount : l.HoverCount;
        const unsigned other = kind == Released ? l.HoverCount : l.PressedCount;
        if (count > 1) {
            --count;
        } else if (count == 1) {
            count = 0;
            // When the other state is still held by some mouse, the link takes that state's style;
            // otherwise the saved copy is put back.
            if (other)
                Restyle(view, sheet, l, kind == Released ? "a:hover" : "a:active");
            else
                PutBack(view, l);
        } else {
            // A count that was already zero, such as a hover begun during a press, still restores
            // the saved copy.
            PutBack(view, l);
        }
        return;
    }
    }
}
