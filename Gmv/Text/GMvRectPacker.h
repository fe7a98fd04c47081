// GMvRectPacker: places rectangles into bins ("packs") of one size, taller
// and then wider rectangles first, each bin filled by splitting free space
// to the right of and below every placed rectangle. Rectangles that cannot
// fit a bin (or have no area) are listed apart.
#pragma once

#include "Gmv/Kernel/GPodVector.h"

class GMvRectPacker
{
public:
    struct SrcRect { UInt32 Width, Height, Id; };
    struct DstRect { UInt32 X, Y, Id; };
    struct PackEntry { UInt32 FirstRect, NumRects; };

    void SetBinSize(UInt32 width, UInt32 height) { Width = width; Height = height; }
    UInt32 GetWidth() const { return Width; }
    UInt32 GetHeight() const { return Height; }

    void Clear();
    void AddRect(UInt32 width, UInt32 height, UInt32 id);
    void Pack();

    UPInt GetNumPacks() const { return Packs.GetSize(); }
    const PackEntry& GetPack(UPInt i) const { return Packs[i]; }
    const DstRect& GetDstRect(UPInt i) const { return DstRects[i]; }
    UPInt GetNumFailed() const { return FailedRects.GetSize(); }
    UInt32 GetFailed(UPInt i) const { return FailedRects[i]; }

private:
    struct PackNode { SInt32 X, Y; UInt32 Width, Height; SInt32 Id, Node1, Node2; };
    void Place(SInt32 node, UPInt rect);

    UInt32 Width = 1024, Height = 1024;
    UInt32 NumPacked = 0;
    UInt32 MinWidth = 0, MinHeight = 0;
    GPodBVector<SrcRect, 8, 16> SrcRects;
    GPodBVector<DstRect, 8, 16> DstRects;
    GPodBVector<PackEntry, 4, 16> Packs;
    GPodBVector<PackNode, 8, 16> Nodes;
    GPodBVector<UInt32, 6, 16> FailedRects;
};
