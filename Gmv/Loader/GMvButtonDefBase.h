// What the loader knows of a button definition: its resource kind and the
// scale-9 grid a DefineScalingGrid tag gives it. The player's button
// library reads the records and actions (GMvButtonCharacterDef).
#pragma once

#include "Gmv/Loader/GMvCharacterDef.h"

class GMvButtonDefBase : public GMvCharacterDef
{
public:
    unsigned GetResourceTypeCode() const override { return RT_ButtonDef; }
    struct Scale9Grid { float x, y, w, h; };
    void SetScale9Grid(const Scale9Grid& g) { Grid = g; HasGrid = true; }
    bool HasScale9Grid() const { return HasGrid; }
    const Scale9Grid& GetScale9Grid() const { return Grid; }

private:
    Scale9Grid Grid{};
    bool HasGrid = false;
};
