// The link states of a text field with a style sheet: the ranges of its
// links (touching runs with the same URL), each with a copy of its styled
// text as the document holds it, and for each of four mice the link it is
// over or pressing. Links take the style sheet's "a" and "a:link" styles,
// "a:hover" while a mouse is over them and "a:active" while one presses
// them; the saved copy puts a link's own look back.
#pragma once

#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Text/GMvTextDocView.h"

#include <vector>

class GMvTextStyleTable;

class GMvTextLinkStates
{
public:
    enum Kind { Pressed = 0, Released = 1, Hover = 2, HoverEnded = 3 };
    enum { MaxMice = 4 };

    // Finds the links of the document again (the mice forget theirs).
    void Collect(GMvStyledText* document);
    // Gives every link the "a" and "a:link" styles of the sheet (none: only
    // takes fresh copies).
    void ApplyLinkStyles(GMvTextDocView* view, const GMvTextStyleTable* sheet);
    // A mouse's link changes state; range: the characters under the mouse
    // (null when none is known). Nothing happens without a sheet.
    void Change(GMvTextDocView* view, const GMvTextStyleTable* sheet, Kind kind, unsigned mouse,
                const GMvTextRange* range);
    // The link a mouse is over or pressing (1-based), 0 for none.
    unsigned GetMouseLink(unsigned mouse) const { return mouse < MaxMice ? Mice[mouse].Link : 0; }
    // The link (1-based) that overlaps a range, 0 for none.
    unsigned FindLink(const GMvTextRange& range) const;
    UPInt GetLinkCount() const { return Links.size(); }

private:
    struct Link
    {
        GMvTextRange Range;
        GPtr<GMvStyledText> Saved;
        unsigned PressedCount = 0, HoverCount = 0;
    };
    struct Mouse
    {
        unsigned Link = 0;
        bool Hover = false, Pressed = false;
    };
    void PutBack(GMvTextDocView* view, Link& link);
    void Restyle(GMvTextDocView* view, const GMvTextStyleTable* sheet, Link& link, const char* pseudo);

    std::vector<Link> Links;
    Mouse Mice[MaxMice];
};
