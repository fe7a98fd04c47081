// The text and format methods of TextField.prototype.
#pragma once

class GASObject;
class GASStringContext;

void GAS_InstallTextFieldMethods(GASObject* proto, const GASStringContext* sc);
