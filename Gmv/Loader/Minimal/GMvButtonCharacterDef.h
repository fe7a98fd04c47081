// Button definitions. Minimal: button records and actions belong to the
// button subsystem; the loader keeps the scale-9 grid a tag gives them.
#pragma once

#include "Gmv/Loader/GMvCharacterDef.h"

class GMvLoadProcess;

class GMvButtonCharacterDef : public GMvCharacterDef
{
public:
    unsigned GetResourceTypeCode() const override { return RT_ButtonDef; }
    void Read(GMvLoadProcess* p, int tagType) {}
    struct Scale9Grid { float x, y, w, h; };
    void SetScale9Grid(const Scale9Grid& g) { Grid = g; HasGrid = true; }
    bool HasScale9Grid() const { return HasGrid; }
    const Scale9Grid& GetScale9Grid() const { return Grid; }

private:
    Scale9Grid Grid{};
    bool HasGrid = false;
};
