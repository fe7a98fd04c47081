// The methods of TextField.prototype, by concern: text and formats
// (GASTextFieldMethods.cpp), queries of the laid-out text
// (GASTextFieldQueries.cpp), the editor kit's selection and clipboard
// (GASTextFieldEditing.cpp), the input-method composition styles
// (GASTextFieldIMEStyles.cpp) and the image substitutions
// (GASTextFieldImageSubstitutions.cpp). Each installs its methods on the prototype.
#pragma once

class GASObject;
class GMvEditTextCharacter;
struct GASFnCall;
struct GASStringContext;

// The text field a method is called on, or null for anything else.
GMvEditTextCharacter* GAS_ThisTextField(const GASFnCall& fn);

// An index argument truncated toward zero, before any test of its sign
// (-0.5 is index 0); NaN stays NaN for the callers that refuse it.
double GAS_TextIndexArg(const GASFnCall& fn, int index);

// replaceSel works on the editor kit's selection but is one of the first
// methods of the prototype.
void GAS_TextFieldReplaceSel(const GASFnCall& fn);

void GAS_InstallTextFieldMethods(GASObject* proto, const GASStringContext* sc);
void GAS_InstallTextFieldQueries(GASObject* proto, const GASStringContext* sc);
void GAS_InstallTextFieldEditing(GASObject* proto, const GASStringContext* sc);
void GAS_InstallTextFieldIMEStyles(GASObject* proto, const GASStringContext* sc);
void GAS_InstallTextFieldImageSubstitutions(GASObject* proto, const GASStringContext* sc);
