// GMvEditTextCharacterDef: a dynamic or input text field as a DefineEditText
// tag (37) describes it, or the built-in empty field behind
// MovieClip.createTextField (id 0x10002). The text library reads the tag;
// the runtime makes the field instances.
#pragma once

#include "Gmv/Kernel/GColor.h"
#include "Gmv/Kernel/GRect.h"
#include "Gmv/Kernel/GString.h"
#include "Gmv/Loader/GMvCharacterDef.h"

class GMvEditTextCharacterDef : public GMvCharacterDef
{
public:
    enum FlagBits : UInt16
    {
        Flag_WordWrap = 0x0001,
        Flag_Multiline = 0x0002,
        Flag_Password = 0x0004,
        Flag_ReadOnly = 0x0008,
        Flag_AutoSize = 0x0010,
        Flag_Selectable = 0x0020,
        Flag_Border = 0x0040,
        Flag_Html = 0x0080,
        Flag_UseDeviceFont = 0x0100,
        Flag_HasLayout = 0x0200,
        Flag_AAForReadability = 0x0400,
        Flag_EmptyTextDef = 0x0800,
    };
    enum AlignType { Align_Left = 0, Align_Right = 1, Align_Center = 2, Align_Justify = 3 };

    GMvEditTextCharacterDef() = default;
    ~GMvEditTextCharacterDef() override = default;

    unsigned GetResourceTypeCode() const override { return RT_EditTextDef; }

    // The built-in empty field: read-only, selectable, device fonts, 12-pixel black text.
    void InitEmptyTextDef();
    bool IsEmptyTextDef() const { return Has(Flag_EmptyTextDef); }

    bool Has(UInt16 flag) const { return (Flags & flag) != 0; }
    void SetFlag(UInt16 flag, bool on) { Flags = on ? (Flags | flag) : (Flags & ~flag); }

    GMvResourceHandle FontResourceHandle;  // the font as found while loading (may be empty)
    UInt32 FontId = 0;
    GRectF TextRect;
    float TextHeight = 1.0f;   // twips
    GColor Color = GColor(0, 0, 0, 255);
    SInt32 MaxLength = 0;      // 0: no limit
    float LeftMargin = 0, RightMargin = 0, Indent = 0, Leading = 0;  // twips
    GString DefaultText;
    GString VariableName;
    UInt16 Flags = 0;
    SInt32 Alignment = Align_Left;
};
