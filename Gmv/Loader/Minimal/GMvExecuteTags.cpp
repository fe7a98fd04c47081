/*
 * Decodes the bodies of place, remove and background-color tags into the records the display list
 * executes; each Read starts right after the tag header and reads only the fields it stores.
 */
#include "Gmv/Loader/Minimal/GMvExecuteTags.h"

#include "Gmv/Loader/GMvStream.h"

void GMvPlaceObject2::Read(GMvStream* in, int tagType, int)
{
    // Tag 4 has no flag byte: id, depth and matrix are always there, a color transform only if
    // bytes remain, and Type stays Place_Add.
    if (tagType == 4) {
        Pos.CharacterId = in->ReadU16();
        Pos.Depth = in->ReadU16();
        in->ReadMatrix(&Pos.Matrix);
        Pos.HasMatrix = true;
        if (in->GetTagBytesLeft() > 0) {
            in->ReadCxformRgb(&Pos.ColorTransform);
            Pos.HasCxform = true;
        }
        return;
    }
    UByte flags = in->ReadU8();
    if (tagType == 70)
        in->ReadU8();  // PlaceObject3's second flag byte
    Pos.Depth = in->ReadU16();
    bool move = flags & 0x01;
    if (flags & 0x02)
        Pos.CharacterId = in->ReadU16();
    if (flags & 0x04) {
        in->ReadMatrix(&Pos.Matrix);
        Pos.HasMatrix = true;
    }
    if (flags & 0x08) {
        in->ReadCxformRgba(&Pos.ColorTransform);
        Pos.HasCxform = true;
    }
    if (flags & 0x10) {
        Pos.Ratio = in->ReadU16() / 65535.0f;
        Pos.HasRatio = true;
    }
    // Flags 0x01 gives Place_Move, 0x03 gives Place_Replace, and 0x02 or 0x00 gives Place_Add.
    Type = move ? ((flags & 0x02) ? Place_Replace : Place_Move) : Place_Add;
}

void GMvRemoveObject2::Read(GMvStream* in, int tagType)
{
    // Only tag 5 carries an id before the depth; otherwise Id keeps 0x40000.
    if (tagType == 5)
        Id = in->ReadU16();
    Depth = in->ReadU16();
}

void GMvSetBackgroundColor::Read(GMvStream* in)
{
    in->ReadRgb(&Color);
}
