// GMvTextParagraphFormat: the paragraph format of styled text, sparse like
// the character format. Measures are whole pixels; tab stops are an owned
// block {count, positions...} that copies duplicate.
#pragma once

#include "Gmv/Kernel/GRefCount.h"

class GMvTextParagraphFormat : public GRefCountBase<GMvTextParagraphFormat>
{
public:
    enum PresentBits : UInt16
    {
        Present_Alignment = 0x0001,
        Present_BlockIndent = 0x0002,
        Present_Indent = 0x0004,
        Present_Leading = 0x0008,
        Present_LeftMargin = 0x0010,
        Present_RightMargin = 0x0020,
        Present_TabStops = 0x0040,
        Present_Bullet = 0x0080,
        Present_Display = 0x0100
    };
    enum AlignType { Align_Left = 0, Align_Right = 1, Align_Justify = 2, Align_Center = 3 };
    enum DisplayType { Display_Inline = 0, Display_Block = 1, Display_None = 2 };

    GMvTextParagraphFormat() = default;
    GMvTextParagraphFormat(const GMvTextParagraphFormat& other);
    GMvTextParagraphFormat& operator=(const GMvTextParagraphFormat& other);
    ~GMvTextParagraphFormat() override;

    // Left alignment present; indents, margins, leading, bullet and tab
    // stops cleared; Display stays as it was.
    void InitByDefaultValues();

    void SetAlignment(AlignType a) { Alignment = a; PresentMask |= Present_Alignment; }
    AlignType GetAlignment() const { return (AlignType)Alignment; }
    bool IsLeftAlignment() const { return (PresentMask & Present_Alignment) && Alignment == Align_Left; }
    bool IsRightAlignment() const { return (PresentMask & Present_Alignment) && Alignment == Align_Right; }
    bool IsCenterAlignment() const { return (PresentMask & Present_Alignment) && Alignment == Align_Center; }
    bool IsJustifyAlignment() const { return (PresentMask & Present_Alignment) && Alignment == Align_Justify; }

    void SetBullet(bool v) { Bullet = v; PresentMask |= Present_Bullet; }
    bool IsBullet() const { return (PresentMask & Present_Bullet) && Bullet; }
    void SetBlockIndent(UInt16 px) { BlockIndent = px; PresentMask |= Present_BlockIndent; }
    UInt16 GetBlockIndent() const { return BlockIndent; }
    void SetIndent(SInt16 px) { Indent = px; PresentMask |= Present_Indent; }
    SInt16 GetIndent() const { return Indent; }
    void SetLeading(SInt16 px) { Leading = px; PresentMask |= Present_Leading; }
    SInt16 GetLeading() const { return Leading; }
    void SetLeftMargin(UInt16 px) { LeftMargin = px; PresentMask |= Present_LeftMargin; }
    UInt16 GetLeftMargin() const { return LeftMargin; }
    void SetRightMargin(UInt16 px) { RightMargin = px; PresentMask |= Present_RightMargin; }
    UInt16 GetRightMargin() const { return RightMargin; }
    void SetDisplay(DisplayType d) { Display = d; PresentMask |= Present_Display; }
    DisplayType GetDisplay() const { return (DisplayType)Display; }

    // Tab stops, pixels. A block is {count, positions...}.
    // SetTabStopsNum: a fresh block of n zero positions, present.
    void SetTabStopsNum(UInt32 n);
    // A copy of positions[0..count); count 0 (or null) removes the tab stops.
    void SetTabStops(const UInt32* positions, UInt32 count);
    // Stores position at index when index is below the count.
    void SetTabStopsElement(UInt32 index, UInt32 position);
    // The positions and their count, or null when there is no block.
    const UInt32* GetTabStops(UInt32* count) const;
    void FreeTabStops();
    // Same block, or both absent, or equal counts and positions.
    bool TabStopsEqual(const UInt32* otherBlock) const;

    UInt16 GetPresentMask() const { return PresentMask; }
    bool IsPresent(PresentBits bit) const { return (PresentMask & bit) != 0; }

    GMvTextParagraphFormat Merge(const GMvTextParagraphFormat& other) const;
    GMvTextParagraphFormat Intersection(const GMvTextParagraphFormat& other) const;

    bool operator==(const GMvTextParagraphFormat& other) const;
    bool operator!=(const GMvTextParagraphFormat& other) const { return !(*this == other); }
    UInt32 GetHash() const;

private:
    void CopyTabStops(const UInt32* block);

    UInt32* pTabStops = nullptr;  // {count, positions...}, GMemory
    UInt16 BlockIndent = 0;
    SInt16 Indent = 0;
    SInt16 Leading = 0;
    UInt16 LeftMargin = 0;
    UInt16 RightMargin = 0;
    SInt32 Alignment = Align_Left;
    SInt32 Display = Display_Inline;
    bool Bullet = false;
    UInt16 PresentMask = 0;
};
