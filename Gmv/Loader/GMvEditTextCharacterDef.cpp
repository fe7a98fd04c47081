/*
 * Sets up the built-in empty field: added flags, opaque black colour and a 240-twip text height.
 */
#include "Gmv/Loader/GMvEditTextCharacterDef.h"

void GMvEditTextCharacterDef::InitEmptyTextDef()
{
    Flags |= Flag_EmptyTextDef | Flag_ReadOnly | Flag_Selectable | Flag_UseDeviceFont | Flag_AAForReadability;
    Color = GColor(0, 0, 0, 255);
    TextHeight = 240;
}
