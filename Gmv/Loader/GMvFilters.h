// The filter list of PlaceObject3 and button records: up to four drop
// shadow, blur and glow filters kept in a compact form; other kinds are read
// over. What the renderer will do with them is its own affair.
#pragma once

#include "Gmv/Kernel/GColor.h"
#include "Gmv/Kernel/GRefCount.h"

class GMvStream;

struct GMvFilterDesc
{
    enum Kind : UByte { Filter_DropShadow = 0, Filter_Blur = 1, Filter_Glow = 2, KindMask = 0x1F };
    enum Flags : UByte { Flag_Knockout = 0x20, Flag_HideObject = 0x40, Flag_HighQuality = 0x80 };

    UByte Flags = 0;      // the kind in the low bits, with the flags above
    UByte BlurX = 0;      // unsigned 4.4 fixed point
    UByte BlurY = 0;
    UByte Strength = 16;  // unsigned 4.4 fixed point (16 = 1.0)
    SInt16 Angle = 0;     // tenths of a degree
    SInt16 Distance = 0;  // twips
    GColor Color{0u};

    int GetKind() const { return Flags & KindMask; }
};

// The records a placement keeps (shared by the placement and its character).
class GMvFilterList : public GRefCountBase<GMvFilterList>
{
public:
    enum { MaxFilters = 4 };
    GMvFilterDesc Filters[MaxFilters];
    unsigned Count = 0;
};

// Reads a filter list from the stream; keeps up to four records in out
// (which may be null: the list is then only read over). Returns the number
// kept. A kind it does not know is logged and read no further (the stream
// is then inside that filter's data); sawUnknownKind tells the caller.
unsigned GMv_ReadFilters(GMvStream* in, GMvFilterDesc* out, bool* sawUnknownKind = nullptr);
