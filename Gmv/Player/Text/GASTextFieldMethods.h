// The text and format methods of TextField.prototype.
#pragma once

class GASObject;
struct GASStringContext;

void GAS_InstallTextFieldMethods(GASObject* proto, const GASStringContext* sc);
