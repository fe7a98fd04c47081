/*
 * Reads the body of a DefineEditText tag from the load process's stream into an edit text
 * definition, logging each part as it goes. The order is fixed: the text rectangle, byte-aligned
 * one-bit flags, then the optional font id and height, colour, maximum length and layout, then the
 * variable name and the optional default text. The has-flags read early decide which optional
 * fields are present, so they must be read before any optional field.
 */
#include "Gmv/Text/GMvEditTextReader.h"

#include "Gmv/Loader/GMvEditTextCharacterDef.h"
#include "Gmv/Loader/GMvLoadProcess.h"

void GMv_ReadEditTextDef(GMvEditTextCharacterDef* def, GMvLoadProcess* p)
{
    typedef GMvEditTextCharacterDef D;
    GMvStream* in = p->GetStream();
    in->ReadRect(&def->TextRect);
    p->LogParse("  TextRect = { l: %f, t: %f, r: %f, b: %f }\n", def->TextRect.Left, def->TextRect.Top,
                def->TextRect.Right, def->TextRect.Bottom);
    // The rectangle can end in the middle of a byte; the flag bits start at the next byte
    // boundary.
    in->Align();
    const bool hasText = in->ReadUInt1();
    def->SetFlag(D::Flag_WordWrap, in->ReadUInt1());
    def->SetFlag(D::Flag_Multiline, in->ReadUInt1());
    def->SetFlag(D::Flag_Password, in->ReadUInt1());
    def->SetFlag(D::Flag_ReadOnly, in->ReadUInt1());
    const bool hasColor = in->ReadUInt1();
    const bool hasMaxLength = in->ReadUInt1();
    const bool hasFont = in->ReadUInt1();
    // This bit is consumed but not stored, to keep the following bits in step.
    in->ReadUInt1();  // font class: no string follows
    def->SetFlag(D::Flag_AutoSize, in->ReadUInt1());
    const bool hasLayout = in->ReadUInt1();
    // The stored bit is inverted: set means the field is not selectable.
    def->SetFlag(D::Flag_Selectable, !in->ReadUInt1());
    def->SetFlag(D::Flag_Border, in->ReadUInt1());
    in->ReadUInt1();  // was static
    def->SetFlag(D::Flag_Html, in->ReadUInt1());
    // Also inverted: a set bit turns UseDeviceFont off.
    def->SetFlag(D::Flag_UseDeviceFont, !in->ReadUInt1());
    p->LogParse("  WordWrap = %d, Multiline = %d, Password = %d, ReadOnly = %d\n", def->Has(D::Flag_WordWrap),
                def->Has(D::Flag_Multiline), def->Has(D::Flag_Password), def->Has(D::Flag_ReadOnly));
    p->LogParse("  AutoSize = %d, Selectable = %d, Border = %d, Html = %d, UseDeviceFont = %d\n",
                def->Has(D::Flag_AutoSize), def->Has(D::Flag_Selectable), def->Has(D::Flag_Border),
                def->Has(D::Flag_Html), def->Has(D::Flag_UseDeviceFont));
    if (hasFont) {
        def->FontId = in->ReadU16();
        // The height is stored as a 16-bit integer and kept as a float.
        def->TextHeight = (float)in->ReadU16();
        p->LogParse("  HasFont: font id = %d\n", (int)def->FontId);
        GMvResourceHandle h;
        // An id that does not resolve gets an empty handle, so no earlier handle is left in the
        // definition.
        if (p->GetResourceHandle(&h, (int)def->FontId))
            def->FontResourceHandle = h;
        else
            def->FontResourceHandle = GMvResourceHandle();  // reported when a field is made
    }
    if (hasColor) {
        in->ReadRgba(&def->Color);
        p->LogParse("  HasColor\n");
    }
    if (hasMaxLength) {
        def->MaxLength = in->ReadU16();
        p->LogParse("  HasMaxLength: len = %d\n", (int)def->MaxLength);
    }
    if (hasLayout) {
        def->SetFlag(D::Flag_HasLayout, true);
        // Margins are read unsigned, while indent and leading are signed 16-bit values.
        def->Alignment = in->ReadU8();
        def->LeftMargin = (float)in->ReadU16();
        def->RightMargin = (float)in->ReadU16();
        def->Indent = (float)in->ReadS16();
        def->Leading = (float)in->ReadS16();
        p->LogParse("  HasLayout: alignment = %d, leftmarg = %f, rightmarg = %f, indent = %f, leading = %f\n",
                    (int)def->Alignment, def->LeftMargin, def->RightMargin, def->Indent, def->Leading);
    }
    // The variable name is always present; the default text follows only when hasText was set.
    in->ReadString(&def->VariableName);
    if (hasText)
        in->ReadString(&def->DefaultText);
    p->LogParse("EditTextChar, varname = %s, text = %s\n", def->VariableName.ToCStr(), def->DefaultText.ToCStr());
}
