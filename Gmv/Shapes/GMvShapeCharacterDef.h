// Shape character definitions: what the timeline places for DefineShape
// tags (GMvConstShapeCharacterDef over SWF-coded paths), for image movies and
// image shapes (GMvShapeCharacterDef over packed paths), and, through the
// latter, morph shapes. Each embeds its shape and forwards to it.
//
// GMv_RegisterShapes installs the loaders of the shape and morph tags and the
// loader's hook for image-movie shapes; the runtime calls it when it
// registers itself.
#pragma once

#include "Gmv/Loader/GMvCharacterDef.h"
#include "Gmv/Shapes/GMvShape.h"

class GMvDisplayContext;
class GMvShapeInstance;

class GMvShapeBaseCharacterDef : public GMvCharacterDef
{
public:
    unsigned GetResourceTypeCode() const override { return RT_ShapeDef; }

    virtual GMvShapeBase* GetShape() = 0;
    virtual const GMvShapeBase* GetShape() const = 0;

    // The shape's bounds field (shape units) and its rectangle bounds.
    virtual GRectF GetBounds() const { return GetShape()->GetShapeBounds(); }
    virtual GRectF GetRectBounds() const { return GetShape()->GetBounds(); }
    virtual bool DefPointTestLocal(const GPointF& point, bool testShape, const GMvScale9GridInfo* scale9) const
    {
        return GetShape()->DefPointTestLocal(point, testShape, scale9);
    }
    // What a placed character draws: its world matrix, colour transform and
    // blend mode, below its scale-9 grid; nothing when wholly outside the
    // visible frame (unless culling is off).
    virtual void Display(GMvDisplayContext& context, GMvShapeInstance& instance);
    // The point test of a placed character (in its own coordinates): through
    // its scale-9 grid, and for shape tests through its hit-test cache.
    virtual bool PointTestInstance(const GPointF& point, bool testShape, GMvShapeInstance* instance) const;
    // Tessellates the shape for one display scale ahead of display.
    virtual void PreTessellate(float scale, const GMvRenderConfig* config) { GetShape()->PreTessellate(scale, config); }
    virtual GRectF ComputeBound() const { return GetShape()->ComputeBound(); }
    virtual void MakeCompoundShape(GMvCompoundShape* shape, float tolerance) const
    {
        GetShape()->MakeCompoundShape(shape, tolerance);
    }
    UInt32 ComputeGeometryHash() const { return GetShape()->ComputeWalkHash(); }
    bool IsEqualGeometry(const GMvShapeBaseCharacterDef& other) const
    {
        return GetShape()->IsEqualGeometry(*other.GetShape());
    }
    GMvShapeBase::PathsIterator* GetPathsIterator() const { return GetShape()->GetPathsIterator(); }
};

// Packed paths with styles: image shapes, the base of morph shapes.
class GMvShapeCharacterDef : public GMvShapeBaseCharacterDef
{
public:
    GMvShapeBase* GetShape() override { return &Shape; }
    const GMvShapeBase* GetShape() const override { return &Shape; }
    GMvShapeWithStyles& GetStyledShape() { return Shape; }
    void SetToImage(GMvImageResource* image, bool smoothing) { Shape.SetToImage(image, smoothing); }

protected:
    GMvShapeWithStyles Shape;
};

// DefineShape 1 to 4.
class GMvConstShapeCharacterDef : public GMvShapeBaseCharacterDef
{
public:
    GMvShapeBase* GetShape() override { return &Shape; }
    const GMvShapeBase* GetShape() const override { return &Shape; }
    // The body after the id: length bytes of the tag.
    void Read(GMvLoadProcess* p, int tagType, unsigned length) { Shape.Read(p, tagType, length); }

private:
    GMvConstShapeWithStyles Shape;
};

// The shape an image movie places: a rectangle of the image's size.
GMvCharacterDef* GMv_CreateImageShapeDef(GMvResource* imageResource, bool smoothing);

// Installs the shape and morph tag loaders and the image-shape hook; true
// when every loader went in.
bool GMv_RegisterShapes();
