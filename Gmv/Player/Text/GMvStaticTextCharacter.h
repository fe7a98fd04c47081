// GMvStaticTextCharacter: one placement of a static text definition. Its
// glyph runs become the lines of a line buffer once, at construction, with
// the positions the file gives; each frame draws that buffer. A run whose
// font is undefined stops the building: the runs made before it are still
// drawn in the text's rectangle, and the definition's imported-font check
// stays to be made by the next placement.
#pragma once

#include "Gmv/Player/GMvCharacter.h"
#include "Gmv/Text/GMvStaticTextCharacterDef.h"
#include "Gmv/Text/GMvTextDisplay.h"
#include "Gmv/Text/GMvTextFilter.h"
#include "Gmv/Text/GMvTextLineBuffer.h"

class GMvMovieDefImpl;

class GMvStaticTextCharacter : public GMvGenericCharacter
{
public:
    enum FlagBits : UByte { Flag_FrameAdvanced = 0x2 };

    GMvStaticTextCharacter(GMvStaticTextCharacterDef* def, GMvMovieDefImpl* binding, GMvASCharacter* parent, int id);
    ~GMvStaticTextCharacter() override;

    void AdvanceFrame(bool nextFrame, float framePos) override;
    // The text rectangle of the definition, carried through the matrix; the
    // point test (shape flag or not) is that rectangle, edges included.
    GRectF GetBounds(const GMatrix2D& m) const override;
    bool PointTestLocal(const GPointF& point, UByte flags) override;
    // Draws the text in a movie's display pass (DisplayText with the pass's
    // renderer, font cache and shape display, culled by the visible frame).
    void Display(GMvDisplayContext& context) override;
    // Draws the lines with the world matrix and colour transform; text whose
    // bounds fall outside the visible frame is skipped unless the pass asks
    // for no culling. Clears the frame-advanced flag.
    void DisplayText(const GMvTextDisplayEnv& env, const GRectF& visibleFrame);
    // The glyph parameters of the filter (and of CSMTextSettings).
    GMvGlyphDisplayParams MakeDisplayParams() const;
    void SetFilters(const GMvTextFilter& filter) { Filter = filter; }
    // A placement's filter list, merged into the text filter.
    void SetFilters(GMvFilterList* filters) override
    {
        if (filters)
            GMv_MergeFilterList(*filters, &Filter);
    }

    const GMvTextLineBuffer& GetLineBuffer() const { return Lines; }
    GMvTextLineBuffer& GetLineBuffer() { return Lines; }
    const GMvTextFilter& GetFilter() const { return Filter; }
    UByte GetTextFlags() const { return TextFlags; }
    void ClearFrameAdvanced() { TextFlags &= ~Flag_FrameAdvanced; }

private:
    void BuildLines(GMvStaticTextCharacterDef* def, GMvMovieDefImpl* binding);
    GMvStaticTextCharacterDef* GetTextDef() const { return static_cast<GMvStaticTextCharacterDef*>(GetCharacterDef()); }

    GMvTextLineBuffer Lines;
    UByte TextFlags = 0;
    GMvTextFilter Filter;
};
