// GMvShapeInstance: what a shape definition needs to know of the placed
// character it draws or hit-tests for. The player's characters answer it;
// the definitions stay below them.
#pragma once

#include "Gmv/Kernel/GCxform.h"
#include "Gmv/Kernel/GMatrix2D.h"
#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Kernel/GTypes2D.h"

class GMvScale9GridInfo;

class GMvShapeInstance
{
public:
    virtual ~GMvShapeInstance() {}

    virtual GMatrix2D GetWorldMatrix() const = 0;
    virtual GCxform GetWorldCxform() const = 0;
    virtual int GetActiveBlendMode() const = 0;
    // A mask layer of its timeline.
    virtual bool HasClipDepth() const = 0;
    virtual float GetRatio() const = 0;
    // The grid situation of the nearest ancestor with a scale-9 grid, or
    // null when there is none.
    virtual GPtr<GMvScale9GridInfo> CreateScale9GridInfo(float pixelScale) const = 0;
    // The part of the movie on screen, in the root's twips; false when not known.
    virtual bool GetVisibleFrameRect(GRectF* rect) const = 0;
    // The result of the last shape test when it was made at this point.
    virtual bool GetCachedHitTest(const GPointF& point, bool* hit) const = 0;
    virtual void SetCachedHitTest(const GPointF& point, bool hit) = 0;
    // Identifies the character (scale-9 meshes are kept per character).
    virtual const void* GetKey() const { return this; }
};
