// Execute tags built by the loader. Minimal: the display list executes
// them; here they carry what their tags say about depth and character.
#pragma once

#include "Gmv/Loader/GASExecuteTag.h"
#include "Gmv/Loader/GMvStreamRecords.h"

class GMvStream;

// Placement record of place tags.
struct GMvCharPosInfo
{
    int Depth = 0;
    UInt32 CharacterId = 0x40000;
    GMatrix2D Matrix;
    GCxform ColorTransform;
    float Ratio = 0;
    UInt16 ClipDepth = 0;
    bool HasMatrix = false, HasCxform = false, HasRatio = false;
};

class GMvPlaceObject2 : public GASExecuteTag
{
public:
    enum PlaceType { Place_Add = 0, Place_Move = 1, Place_Replace = 2 };

    // Reads PlaceObject (4), PlaceObject2 (26) and PlaceObject3 (70) up to
    // the name; filters, blend modes and clip actions stay with the player.
    void Read(GMvStream* in, int tagType, int movieVersion);
    void SetPlacement(int depth, UInt32 charId)
    {
        Pos.Depth = depth;
        Pos.CharacterId = charId;
        Type = Place_Add;
    }
    DepthId GetDepthId() const override { return DepthId{Pos.Depth, Pos.CharacterId}; }
    const GMvCharPosInfo& GetPosInfo() const { return Pos; }
    PlaceType GetPlaceType() const { return Type; }
    const char* GetName() const { return pName; }

private:
    GMvCharPosInfo Pos;
    PlaceType Type = Place_Add;
    const char* pName = nullptr;  // in tag memory when set
public:
    // Names live in the movie's tag memory; the reader is given the room.
    void SetName(const char* name) { pName = name; }
};

class GMvRemoveObject2 : public GASExecuteTag
{
public:
    void Read(GMvStream* in, int tagType);
    bool IsRemoveTag() const override { return true; }
    DepthId GetDepthId() const override { return DepthId{Depth, Id}; }
    int Depth = -1;
    UInt32 Id = 0x40000;
};

class GMvSetBackgroundColor : public GASExecuteTag
{
public:
    void Read(GMvStream* in);
    GColor Color;
};

// Action byte code kept for the interpreter (in tag memory).
class GASDoAction : public GASExecuteTag
{
public:
    GASDoAction(const UByte* data, unsigned size) : pData(data), Size(size) {}
    bool IsActionTag() const override { return true; }
    const UByte* GetData() const { return pData; }
    unsigned GetSize() const { return Size; }
private:
    const UByte* pData;
    unsigned Size;
};

class GASDoInitAction : public GASDoAction
{
public:
    GASDoInitAction(UInt16 spriteId, const UByte* data, unsigned size) : GASDoAction(data, size), SpriteId(spriteId) {}
    UInt16 GetSpriteId() const { return SpriteId; }
private:
    UInt16 SpriteId;
};
