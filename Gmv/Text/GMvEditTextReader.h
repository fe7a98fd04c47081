// The body of DefineEditText (37) after the character id, into a definition.
#pragma once

class GMvEditTextCharacterDef;
class GMvLoadProcess;

void GMv_ReadEditTextDef(GMvEditTextCharacterDef* def, GMvLoadProcess* p);
