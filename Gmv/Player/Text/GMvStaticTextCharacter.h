// GMvStaticTextCharacter: one placement of a static text definition. Its
// glyph runs become the lines of a line buffer once, at construction, with
// the positions the file gives; each frame draws that buffer.
#pragma once

#include "Gmv/Player/GMvCharacter.h"
#include "Gmv/Text/GMvStaticTextCharacterDef.h"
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
    void SetFilters(const GMvTextFilter& filter) { Filter = filter; }

    const GMvTextLineBuffer& GetLineBuffer() const { return Lines; }
    GMvTextLineBuffer& GetLineBuffer() { return Lines; }
    const GMvTextFilter& GetFilter() const { return Filter; }
    UByte GetTextFlags() const { return TextFlags; }
    void ClearFrameAdvanced() { TextFlags &= ~Flag_FrameAdvanced; }

private:
    void BuildLines(GMvStaticTextCharacterDef* def, GMvMovieDefImpl* binding);

    GMvTextLineBuffer Lines;
    UByte TextFlags = 0;
    GMvTextFilter Filter;
};
