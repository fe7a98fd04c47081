/*
 * Implements the sparse paragraph format: each setter stores a value and a bit in PresentMask, and
 * Merge and Intersection combine two formats field by field according to those bits. Tab stops
 * live in a separately allocated block whose first word is the count, so copying, comparing and
 * hashing go through CopyTabStops, TabStopsEqual and the block loop in GetHash rather than a plain
 * member copy. Equal formats share the mask, every field and the block contents, so they also hash
 * alike.
 */
#include "Gmv/Text/GMvTextParagraphFormat.h"

#include "Gmv/Kernel/GMemory.h"
#include "Gmv/Text/GMvTextFormat.h"

#include <cstring>

// pTabStops starts null from its initializer, so CopyTabStops begins with no block of its own and
// allocates one.
GMvTextParagraphFormat::GMvTextParagraphFormat(const GMvTextParagraphFormat& o)
    : GRefCountBase<GMvTextParagraphFormat>()
{
    *this = o;
}

GMvTextParagraphFormat& GMvTextParagraphFormat::operator=(const GMvTextParagraphFormat& o)
{
    if (this == &o)
        return *this;
    // A block of the same count is overwritten in place and a null source frees this one; the
    // other fields are copied raw, including those whose bit is clear.
    CopyTabStops(o.pTabStops);
    BlockIndent = o.BlockIndent;
    Indent = o.Indent;
    Leading = o.Leading;
    LeftMargin = o.LeftMargin;
    RightMargin = o.RightMargin;
    Alignment = o.Alignment;
    Display = o.Display;
    Bullet = o.Bullet;
    PresentMask = o.PresentMask;
    return *this;
}

GMvTextParagraphFormat::~GMvTextParagraphFormat()
{
    FreeTabStops();
}

void GMvTextParagraphFormat::InitByDefaultValues()
{
    // SetAlignment sets the alignment bit, which the mask clearing below leaves set.
    SetAlignment(Align_Left);
    BlockIndent = LeftMargin = RightMargin = 0;
    Indent = Leading = 0;
    Bullet = false;
    FreeTabStops();
    PresentMask &= ~(Present_BlockIndent | Present_Indent | Present_Leading | Present_LeftMargin |
                     Present_RightMargin | Present_Bullet | Present_TabStops);
}

void GMvTextParagraphFormat::CopyTabStops(const UInt32* block)
{
    if (block == pTabStops)
        return;
    if (!block) {
        FreeTabStops();
        return;
    }
    // Example: the block {2, 40, 80} takes three words; it is reallocated only when the counts
    // differ.
    UInt32 count = block[0];
    if (!pTabStops || pTabStops[0] != count) {
        FreeTabStops();
        pTabStops = static_cast<UInt32*>(GMemory::Alloc(((UPInt)count + 1) * sizeof(UInt32)));
        // The old block is already freed here, so a failed allocation leaves no tab stops.
        if (!pTabStops)
            return;
    }
    std::memcpy(pTabStops, block, ((UPInt)count + 1) * sizeof(UInt32));
}

void GMvTextParagraphFormat::FreeTabStops()
{
    GMemory::Free(pTabStops);
    pTabStops = nullptr;
}

void GMvTextParagraphFormat::SetTabStopsNum(UInt32 n)
{
    FreeTabStops();
    pTabStops = static_cast<UInt32*>(GMemory::Alloc(((UPInt)n + 1) * sizeof(UInt32)));
    if (pTabStops) {
        std::memset(pTabStops, 0, ((UPInt)n + 1) * sizeof(UInt32));
        pTabStops[0] = n;
    }
    PresentMask |= Present_TabStops;
}

void GMvTextParagraphFormat::SetTabStops(const UInt32* positions, UInt32 count)
{
    if (!positions || count == 0) {
        FreeTabStops();
        PresentMask &= ~Present_TabStops;
        return;
    }
    SetTabStopsNum(count);
    if (pTabStops)
        std::memcpy(pTabStops + 1, positions, (UPInt)count * sizeof(UInt32));
}

void GMvTextParagraphFormat::SetTabStopsElement(UInt32 index, UInt32 position)
{
    // index counts positions, so the value lands one word after the count.
    if (pTabStops && index < pTabStops[0])
        pTabStops[index + 1] = position;
}

const UInt32* GMvTextParagraphFormat::GetTabStops(UInt32* count) const
{
    if (!pTabStops)
        return nullptr;
    if (count)
        *count = pTabStops[0];
    return pTabStops + 1;
}

bool GMvTextParagraphFormat::TabStopsEqual(const UInt32* other) const
{
    if (pTabStops == other)
        return true;
    if (!pTabStops || !other)
        return false;
    // Counts are compared first, so the length taken from other is also this block's length.
    return pTabStops[0] == other[0] && std::memcmp(pTabStops + 1, other + 1, (UPInt)other[0] * sizeof(UInt32)) == 0;
}

GMvTextParagraphFormat GMvTextParagraphFormat::Merge(const GMvTextParagraphFormat& o) const
{
    // The result starts as a copy of this, and each field present in o overrides it; a present bit
    // with no block in o clears r's tab stops through a count of 0.
    GMvTextParagraphFormat r(*this);
    if (o.IsPresent(Present_Alignment))
        r.SetAlignment(o.GetAlignment());
    if (o.IsPresent(Present_Bullet))
        r.SetBullet(o.Bullet);
    if (o.IsPresent(Present_BlockIndent))
        r.SetBlockIndent(o.BlockIndent);
    if (o.IsPresent(Present_Indent))
        r.SetIndent(o.Indent);
    if (o.IsPresent(Present_Leading))
        r.SetLeading(o.Leading);
    if (o.IsPresent(Present_LeftMargin))
        r.SetLeftMargin(o.LeftMargin);
    if (o.IsPresent(Present_RightMargin))
        r.SetRightMargin(o.RightMargin);
    if (o.IsPresent(Present_TabStops)) {
        UInt32 count = 0;
        const UInt32* stops = o.GetTabStops(&count);
        r.SetTabStops(stops, stops ? count : 0);
    }
    if (o.IsPresent(Present_Display))
        r.SetDisplay(o.GetDisplay());
    return r;
}

GMvTextParagraphFormat GMvTextParagraphFormat::Intersection(const GMvTextParagraphFormat& o) const
{
    // A field survives only when both have it with equal values; left against centre alignment
    // leaves alignment absent.
    GMvTextParagraphFormat r;
    const UInt16 both = PresentMask & o.PresentMask;
    if ((both & Present_Alignment) && Alignment == o.Alignment)
        r.SetAlignment(GetAlignment());
    if ((both & Present_Bullet) && Bullet == o.Bullet)
        r.SetBullet(Bullet);
    if ((both & Present_BlockIndent) && BlockIndent == o.BlockIndent)
        r.SetBlockIndent(BlockIndent);
    if ((both & Present_Indent) && Indent == o.Indent)
        r.SetIndent(Indent);
    if ((both & Present_Leading) && Leading == o.Leading)
        r.SetLeading(Leading);
    if ((both & Present_LeftMargin) && LeftMargin == o.LeftMargin)
        r.SetLeftMargin(LeftMargin);
    if ((both & Present_RightMargin) && RightMargin == o.RightMargin)
        r.SetRightMargin(RightMargin);
    if ((both & Present_TabStops) && TabStopsEqual(o.pTabStops)) {
        UInt32 count = 0;
        const UInt32* stops = GetTabStops(&count);
        r.SetTabStops(stops, stops ? count : 0);
    }
    if ((both & Present_Display) && Display == o.Display)
        r.SetDisplay(GetDisplay());
    return r;
}

bool GMvTextParagraphFormat::operator==(const GMvTextParagraphFormat& o) const
{
    // Fields are compared even when their bit is clear, so formats differing only in unset values
    // count as different.
    return PresentMask == o.PresentMask && BlockIndent == o.BlockIndent && Indent == o.Indent &&
           Leading == o.Leading && LeftMargin == o.LeftMargin && RightMargin == o.RightMargin &&
           TabStopsEqual(o.pTabStops) && Alignment == o.Alignment && Bullet == o.Bullet && Display == o.Display;
}

UInt32 GMvTextParagraphFormat::GetHash() const
{
    UInt32 h = 0;
    if (IsPresent(Present_TabStops) && pTabStops) {
        // The byte hash over the block's little-endian bytes, last byte first.
        h = 5381;
        // Example: the block {1, 40} feeds the bytes 0, 0, 0, 40 and then 0, 0, 0, 1.
        for (UPInt i = (UPInt)pTabStops[0] + 1; i-- > 0;)
            for (int b = 3; b >= 0; --b)
                h = h * 65599u + (UByte)(pTabStops[i] >> (8 * b));
    }
    if (IsPresent(Present_BlockIndent))
        h ^= BlockIndent;
    if (IsPresent(Present_Indent))
        h ^= (UInt32)(SInt32)Indent << 8;
    if (IsPresent(Present_Leading))
        h ^= (UInt32)(SInt32)Leading << 12;
    if (IsPresent(Present_LeftMargin))
        h ^= (UInt32)LeftMargin << 16;
    if (IsPresent(Present_RightMargin))
        h ^= (UInt32)RightMargin << 18;
    // Example: mask 0x0001, centre alignment (3) and no bullet give ((0x100 | 3) << 1) = 0x206;
    // Display is shifted in from bit 10.
    UInt32 head = ((((UInt32)PresentMask << 8) | (UInt32)Alignment) << 1) | (IsBullet() ? 1u : 0u);
    return head ^ ((UInt32)Display << 10) ^ h;
}
