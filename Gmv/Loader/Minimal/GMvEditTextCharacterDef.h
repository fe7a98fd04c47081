// Text definitions. Minimal: the text subsystem reads their bodies; the
// loader enters them by id and builds the empty text-field definition.
#pragma once

#include "Gmv/Loader/GMvCharacterDef.h"

class GMvEditTextCharacterDef : public GMvCharacterDef
{
public:
    unsigned GetResourceTypeCode() const override { return RT_EditTextDef; }
    void InitEmptyTextDef() { Empty = true; }
    bool IsEmptyTextDef() const { return Empty; }
private:
    bool Empty = false;
};

class GMvStaticTextCharacterDef : public GMvCharacterDef
{
public:
    unsigned GetResourceTypeCode() const override { return RT_TextDef; }
};
