// Shape definitions. Minimal: styles, edges and tessellation belong to the
// shape subsystem; the loader keeps each shape's bounds.
#pragma once

#include "Gmv/Loader/GMvCharacterDef.h"
#include "Gmv/Loader/GMvStreamRecords.h"

class GMvLoadProcess;

class GMvShapeCharacterDef : public GMvCharacterDef
{
public:
    unsigned GetResourceTypeCode() const override { return RT_ShapeDef; }
    // A rectangle of the image's size (20 twips a pixel) filled with it.
    void SetToImage(GMvResource* imageResource, bool smoothing);
    const GRectF& GetBounds() const { return Bounds; }
    GMvResource* GetFillImage() const { return pFillImage; }
    UInt32 GetFillType() const { return FillType; }
    ~GMvShapeCharacterDef() override { if (pFillImage) pFillImage->Release(); }

protected:
    GRectF Bounds;
    GMvResource* pFillImage = nullptr;  // counted
    UInt32 FillType = 0;
};

class GMvConstShapeCharacterDef : public GMvShapeCharacterDef
{
public:
    // Reads the id-less body: the bounds (the styles are skipped with the tag).
    void Read(GMvLoadProcess* p, int tagType, unsigned lenInBytes, bool withStyle);
};

class GMvMorphCharacterDef : public GMvShapeCharacterDef
{
public:
    void Read(GMvLoadProcess* p, int tagType, bool withStyle);
    GRectF EndBounds;
};

class GMvButtonCharacterDef : public GMvCharacterDef
{
public:
    unsigned GetResourceTypeCode() const override { return RT_ButtonDef; }
    // Minimal: button records and actions belong to the button subsystem.
    void Read(GMvLoadProcess* p, int tagType) {}
    struct Scale9Grid { float x, y, w, h; };
    void SetScale9Grid(const Scale9Grid& g) { Grid = g; HasGrid = true; }
    bool HasScale9Grid() const { return HasGrid; }
    const Scale9Grid& GetScale9Grid() const { return Grid; }
private:
    Scale9Grid Grid{};
    bool HasGrid = false;
};
