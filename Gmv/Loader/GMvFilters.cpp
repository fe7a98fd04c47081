/*
 * Turns the filter list of a placement record into compact GMvFilterDesc entries. The stream holds
 * a count byte, then for each filter a kind byte and that kind's fields. Drop shadow, blur and
 * glow fields are converted from the stream's fixed-point forms by the helpers above
 * GMv_ReadFilters. The other known kinds are stepped over by their byte size through Skip, which
 * stays inside the open tag. Unknown kinds are logged and reported to the caller through
 * sawUnknownKind.
 */
#include "Gmv/Loader/GMvFilters.h"

#include "Gmv/Kernel/GSaturate.h"
#include "Gmv/Loader/GMvStream.h"

#include <cmath>

namespace
{

// Turns 16.16 fixed point into unsigned 4.4. The whole part, clamped to 15, goes in the high
// nibble and the top four fraction bits in the low one: 2.5 (0x00028000) gives 0x28.
UByte BlurOf(UInt32 fixed)
{
    const UInt32 whole = fixed >> 16;
    return UByte(((whole < 15 ? whole : 15) << 4) | ((fixed >> 12) & 0xF));
}

// Turns 8.8 fixed point into 4.4 the same way: 1.5 (0x0180) gives 0x18, and 1.0 gives 16, the
// field's default.
UByte StrengthOf(UInt16 fixed8)
{
    const unsigned whole = fixed8 >> 8, fraction = fixed8 & 0xFF;
    return UByte((fraction >> 4) | ((whole < 15 ? whole : 15) << 4));
}

// The cast to signed lets negative 16.16 values, such as angles, come out below zero.
float FixedToFloat(UInt32 fixed) { return float(SInt32(fixed)) / 65536.0f; }

SInt16 Saturate16(float v) { return GSaturate<SInt16>(v); }

// The flags byte of shadows and glows.
UByte FlagsOf(UByte flags)
{
    UByte out = 0;
    // Bit 0x40 set asks for knockout, and bit 0x20 clear hides the object itself. More than one
    // pass in the low four bits marks high quality.
    if (flags & 0x40)
        out |= GMvFilterDesc::Flag_Knockout;
    if (!(flags & 0x20))
        out |= GMvFilterDesc::Flag_HideObject;
    if ((flags & 0x0F) > 1)
        out |= GMvFilterDesc::Flag_HighQuality;
    return out;
}

// Moves past bytes of a filter the list does not keep, never past the tag.
void Skip(GMvStream* in, unsigned bytes)
{
    // Inside a tag the jump is clamped to the bytes the tag has left, so a bad size cannot carry
    // the stream past the tag's end. Without a tag the bytes are read one at a time.
    if (in->GetOpenTagCount() > 0) {
        const unsigned left = in->GetTagBytesLeft();
        in->SetPosition(in->GetPosition() + int(bytes < left ? bytes : left));
        return;
    }
    for (unsigned i = 0; i < bytes; ++i)
        in->ReadU8();
}

}  // namespace

unsigned GMv_ReadFilters(GMvStream* in, GMvFilterDesc* out, bool* sawUnknownKind)
{
    // Reset first, so the flag only reports kinds met in this list.
    if (sawUnknownKind)
        *sawUnknownKind = false;
    // The count comes from the stream; filters past MaxFilters are still read but not stored.
    const unsigned count = in->ReadU8();
    in->LogParse("  filter count: %d\n", count);
    unsigned kept = 0;
    for (unsigned i = 0; i < count; ++i) {
        // A list that claims more than its tag holds ends with the tag.
        if (in->GetOpenTagCount() > 0 && in->GetTagBytesLeft() == 0)
            break;
        const UByte kind = in->ReadU8();
        GMvFilterDesc filter;
        bool keep = true;
        switch (kind) {
        case GMvFilterDesc::Filter_DropShadow: {
            in->ReadRgba(&filter.Color);
            filter.BlurX = BlurOf(in->ReadU32());
            filter.BlurY = BlurOf(in->ReadU32());
            // Converts radians to tenths of a degree, folded by fmod into (-3600, 3600). For
            // example, pi/2 (about 102944 in 16.16) gives 900. fmod keeps the sign of a negative
            // angle.
            filter.Angle = Saturate16(std::fmod(FixedToFloat(in->ReadU32()) * 1800.0f / 3.1415927f, 3600.0f));
            // Converts pixels to twips at 20 per pixel: a distance of 4.0 gives 80.
            filter.Distance = Saturate16(FixedToFloat(in->ReadU32()) * 20.0f);
            filter.Strength = StrengthOf(in->ReadU16());
            // The kind goes in the low bits of Flags, next to the bits FlagsOf sets.
            filter.Flags = UByte(GMvFilterDesc::Filter_DropShadow | FlagsOf(in->ReadU8()));
            break;
        }
        case GMvFilterDesc::Filter_Blur: {
            filter.BlurX = BlurOf(in->ReadU32());
            filter.BlurY = BlurOf(in->ReadU32());
            // The pass count sits in the top five bits of the byte; two or more passes mark high
            // quality.
            const unsigned passes = in->ReadU8() >> 3;
            filter.Flags = UByte(GMvFilterDesc::Filter_Blur | (passes > 1 ? GMvFilterDesc::Flag_HighQuality : 0));
            break;
        }
        case GMvFilterDesc::Filter_Glow: {
            in->ReadRgba(&filter.Color);
            filter.BlurX = BlurOf(in->ReadU32());
            filter.BlurY = BlurOf(in->ReadU32());
            filter.Strength = StrengthOf(in->ReadU16());
            filter.Flags = UByte(GMvFilterDesc::Filter_Glow | FlagsOf(in->ReadU8()));
            break;
        }
        case 3:  // bevel
            Skip(in, 27);
            keep = false;
            break;
        case 4:  // gradient glow
        case 7:  // gradient bevel
            // The count byte is read first; each counted entry takes five bytes, and 19 fixed
            // bytes follow.
            Skip(in, 5u * in->ReadU8() + 19);
            keep = false;
            break;
        case 5: {  // convolution
            const unsigned x = in->ReadU8(), y = in->ReadU8();
            // Skips four bytes for each of the x by y matrix cells, then 13 more.
            Skip(in, 4 * x * y + 13);
            keep = false;
            break;
        }
        case 6:  // colour matrix
            Skip(in, 80);
            keep = false;
            break;
        default:
            if (GMvLog* log = in->GetLog())
                log->LogWarning("Unknown filter code %d\n", kind);
            if (sawUnknownKind)
                *sawUnknownKind = true;
            keep = false;
            break;
        }
        // Only the first MaxFilters kept filters are stored. With a null out nothing is written,
        // and kept stays 0.
        if (keep && out && kept < GMvFilterList::MaxFilters)
            out[kept] = filter;
        if (keep && kept < GMvFilterList::MaxFilters)
            kept += out ? 1 : 0;
    }
    return kept;
}
