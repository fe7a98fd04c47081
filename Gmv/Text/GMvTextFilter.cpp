/*
 * Folds a placement's filter list into one text filter. Records are read in list order, so a later
 * blur record overwrites an earlier blur, and a later drop shadow or glow overwrites an earlier
 * shadow. The result is written to out only after the offsets are recomputed.
 */
#include "Gmv/Text/GMvTextFilter.h"

#include "Gmv/Loader/GMvFilters.h"

void GMv_MergeFilterList(const GMvFilterList& filters, GMvTextFilter* out)
{
    GMvTextFilter merged;
    // When Count is above MaxFilters, only the first MaxFilters records are read.
    const unsigned count = filters.Count < GMvFilterList::MaxFilters ? filters.Count : GMvFilterList::MaxFilters;
    for (unsigned i = 0; i < count; ++i) {
        const GMvFilterDesc& f = filters.Filters[i];
        switch (f.GetKind()) {
        case GMvFilterDesc::Filter_Blur:
            merged.BlurX = f.BlurX;
            merged.BlurY = f.BlurY;
            merged.BlurStrength = f.Strength;
            break;
        case GMvFilterDesc::Filter_DropShadow:
        case GMvFilterDesc::Filter_Glow:
            // Only the upper four bits of the record's flags are kept, so the low Shadow_NotUsed
            // bit always ends up cleared.
            merged.ShadowFlags = UByte(f.Flags & 0xF0);
            merged.ShadowBlurX = f.BlurX;
            merged.ShadowBlurY = f.BlurY;
            merged.ShadowStrength = f.Strength;
            merged.ShadowAlpha = f.Color.GetAlpha();
            merged.ShadowAngle = f.Angle;
            merged.ShadowDistance = f.Distance;
            merged.ShadowColor = f.Color.Raw;
            break;
        default:
            break;
        }
    }
    // Runs once after the loop, using whichever angle and distance the last shadow or glow record
    // left, or the defaults when there was none.
    merged.UpdateShadowOffset();
    *out = merged;
}
