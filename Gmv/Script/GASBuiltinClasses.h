// Entry points of the built-in classes and global functions, for the
// global context that installs them.
#pragma once

#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Kernel/GRect.h"
#include "Gmv/Script/GASFunctionRef.h"

class GASEnvironment;
class GASGlobalContext;
class GASObject;
class GASValue;
class GMvKeyboardState;
struct GASStringContext;

// Registration functions of the lazily registered classes.
GASFunctionRef GAS_RegisterArrayClass(GASGlobalContext* gc);
GASFunctionRef GAS_RegisterNumberClass(GASGlobalContext* gc);
GASFunctionRef GAS_RegisterBooleanClass(GASGlobalContext* gc);
GASFunctionRef GAS_RegisterStringClass(GASGlobalContext* gc);
GASFunctionRef GAS_RegisterColorClass(GASGlobalContext* gc);
GASFunctionRef GAS_RegisterAsBroadcasterClass(GASGlobalContext* gc);
GASFunctionRef GAS_RegisterDateClass(GASGlobalContext* gc);
GASFunctionRef GAS_RegisterMatrixClass(GASGlobalContext* gc);
GASFunctionRef GAS_RegisterPointClass(GASGlobalContext* gc);
GASFunctionRef GAS_RegisterRectangleClass(GASGlobalContext* gc);
GASFunctionRef GAS_RegisterColorTransformClass(GASGlobalContext* gc);
GASFunctionRef GAS_RegisterCapabilitiesClass(GASGlobalContext* gc);
GASFunctionRef GAS_RegisterIMEClass(GASGlobalContext* gc);
GASFunctionRef GAS_RegisterExternalInterfaceClass(GASGlobalContext* gc);
GASFunctionRef GAS_RegisterMovieClipLoaderClass(GASGlobalContext* gc);
GASFunctionRef GAS_RegisterLoadVarsClass(GASGlobalContext* gc);
GASFunctionRef GAS_RegisterTransformClass(GASGlobalContext* gc);
GASFunctionRef GAS_RegisterBitmapDataClass(GASGlobalContext* gc);

// Objects made with the global object.
GASObject* GAS_CreateMathObject(const GASStringContext* sc);
GASObject* GAS_CreateKeyObject(const GASStringContext* sc, GMvKeyboardState* keyboard);

// Global functions (Part of _global).
void GAS_GlobalTrace(const GASFnCall& fn);
void GAS_GlobalASSetPropFlags(const GASFnCall& fn);
void GAS_GlobalParseInt(const GASFnCall& fn);
void GAS_GlobalParseFloat(const GASFnCall& fn);
void GAS_GlobalIsNaN(const GASFnCall& fn);
void GAS_GlobalIsFinite(const GASFnCall& fn);
void GAS_GlobalIfFrameLoaded(const GASFnCall& fn);
void GAS_GlobalASnative(const GASFnCall& fn);
void GAS_GlobalEscape(const GASFnCall& fn);
void GAS_GlobalUnescape(const GASFnCall& fn);
void GAS_GlobalEscapeSpecialHTML(const GASFnCall& fn);
void GAS_GlobalUnescapeSpecialHTML(const GASFnCall& fn);
void GAS_GlobalImeCommand(const GASFnCall& fn);
void GAS_GlobalSetIMECandidateListStyle(const GASFnCall& fn);
void GAS_GlobalGetIMECandidateListStyle(const GASFnCall& fn);
void GAS_GlobalGetInputLanguage(const GASFnCall& fn);
void GAS_GlobalSetInterval(const GASFnCall& fn);
void GAS_GlobalSetTimeout(const GASFnCall& fn);
void GAS_GlobalClearInterval(const GASFnCall& fn);

// A new flash.geom Rectangle of a rectangle in pixels (left, top, right,
// bottom), or null when the class cannot be made.
GPtr<GASObject> GAS_NewRectangle(GASEnvironment* env, const GRectF& pixels);
// A Rectangle object's edges in pixels; false for any other value.
bool GAS_GetRectangle(GASEnvironment* env, const GASValue& value, GRectF* pixels);
