// Images placed in text: GMvTextImageDesc describes the image one character
// stands for (its offset against the baseline, its size on screen and its
// matrix); GMvTextHTMLImageTagDesc is the one the HTML reader makes for an
// IMG tag, whose loading the text field does later.
#pragma once

#include "Gmv/Kernel/GMatrix2D.h"
#include "Gmv/Kernel/GRefCount.h"
#include "Gmv/Kernel/GString.h"

class GMvResource;
class GMvShapeBase;
class GMvTextHTMLImageTagDesc;

class GMvTextImageDesc : public GRefCountBase<GMvTextImageDesc>
{
public:
    GMvTextImageDesc() = default;
    ~GMvTextImageDesc() override;
    GMvTextImageDesc(const GMvTextImageDesc&) = delete;
    GMvTextImageDesc& operator=(const GMvTextImageDesc&) = delete;

    // The image's resource (counted; null allowed).
    void SetImageResource(GMvResource* resource);
    GMvResource* GetImageResource() const { return pImageResource; }
    // The shape that shows the image (a rectangle of its size filled with
    // it), made on first use; null without an image resource.
    GMvShapeBase* GetShape() const;

    // The largest screen size (twips) an image in text takes: its advance,
    // 40 twips more, must fit a glyph's advance.
    enum { MaxScreenTwips = 65535 - 40 };

    virtual GMvTextHTMLImageTagDesc* AsHtmlImageTag() { return nullptr; }
    virtual const GMvTextHTMLImageTagDesc* AsHtmlImageTag() const { return nullptr; }

    SInt32 BaseLineX = 0;      // twips, offset of the image against the baseline
    SInt32 BaseLineY = 0;
    UInt32 ScreenWidth = 0;    // twips
    UInt32 ScreenHeight = 0;   // twips
    GMatrix2D Matrix;

private:
    GMvResource* pImageResource = nullptr;
    mutable GMvShapeBase* pImageShape = nullptr;  // counted
};

class GMvTextHTMLImageTagDesc : public GMvTextImageDesc
{
public:
    enum Align : UByte { Align_Baseline = 0, Align_Right = 1, Align_Left = 2 };

    GMvTextHTMLImageTagDesc* AsHtmlImageTag() override { return this; }
    const GMvTextHTMLImageTagDesc* AsHtmlImageTag() const override { return this; }

    // Same source, id, spacing, paragraph and alignment (size and matrix do not count).
    bool IsEqual(const GMvTextHTMLImageTagDesc& other) const;
    UInt32 GetHash() const;

    GString Url;
    GString Id;
    SInt32 VSpace = 0;         // twips
    SInt32 HSpace = 0;         // twips
    SInt32 ParaId = -1;        // paragraph holding the image, once known
    UByte Alignment = Align_Baseline;
};
