// GMvTextFilter: the blur and drop-shadow parameters of a text character
// (static text, text fields), filled from a PlaceObject filter list or the
// text field's shadow style, handed to the line buffer's display.
#pragma once

#include "Gmv/Kernel/GRefCount.h"

#include <cmath>

class GMvTextFilter : public GRefCountBase<GMvTextFilter>
{
public:
    enum ShadowFlagBits : UByte
    {
        Shadow_NotUsed = 0x01,    // the shadow values are not used for drawing
        Shadow_Knockout = 0x20,
        Shadow_HideObject = 0x40,
        Shadow_Default = 0x80,
    };

    GMvTextFilter() = default;
    GMvTextFilter(const GMvTextFilter& o) : GRefCountBase<GMvTextFilter>() { *this = o; }
    GMvTextFilter& operator=(const GMvTextFilter& o)
    {
        BlurX = o.BlurX; BlurY = o.BlurY; BlurStrength = o.BlurStrength;
        ShadowFlags = o.ShadowFlags; ShadowBlurX = o.ShadowBlurX; ShadowBlurY = o.ShadowBlurY;
        ShadowStrength = o.ShadowStrength; ShadowAlpha = o.ShadowAlpha; ShadowAngle = o.ShadowAngle;
        ShadowDistance = o.ShadowDistance; ShadowOffsetX = o.ShadowOffsetX; ShadowOffsetY = o.ShadowOffsetY;
        ShadowColor = o.ShadowColor;
        return *this;
    }

    // The offsets from angle (tenths of a degree) and distance (twips),
    // truncated; in float, whose rounding decides whole values (60 degrees
    // over 20 twips gives 9, not 10).
    void UpdateShadowOffset()
    {
        const float a = ShadowAngle * 3.14159265358979323846f / 1800.0f;
        ShadowOffsetX = (SInt16)(SInt32)(ShadowDistance * std::cos(a));
        ShadowOffsetY = (SInt16)(SInt32)(ShadowDistance * std::sin(a));
    }

    UByte BlurX = 0;           // sixteenths of a pixel
    UByte BlurY = 0;
    UByte BlurStrength = 16;   // sixteenths (16 = 1.0)
    UByte ShadowFlags = Shadow_Default;
    UByte ShadowBlurX = 64;
    UByte ShadowBlurY = 64;
    UByte ShadowStrength = 16;
    UByte ShadowAlpha = 255;
    SInt16 ShadowAngle = 450;     // tenths of a degree
    SInt16 ShadowDistance = 80;   // twips
    SInt16 ShadowOffsetX = 57;    // twips
    SInt16 ShadowOffsetY = 57;
    UInt32 ShadowColor = 0;       // no shadow is drawn while it is 0
};

class GMvFilterList;

// The drop shadow, glow and blur records of a placement's filter list,
// merged into a text filter that starts from the defaults: a blur record
// sets the blur, a drop shadow or glow the shadow (flags from the record's
// upper bits, blur, strength, alpha and colour, angle and distance, with
// the offsets recomputed). Other kinds are ignored.
void GMv_MergeFilterList(const GMvFilterList& filters, GMvTextFilter* out);
