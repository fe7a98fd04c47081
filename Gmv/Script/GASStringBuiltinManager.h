// The string manager plus the 139 built-in names (class names, special
// members, fixed conversion texts, event names), interned once at start-up
// with their lower-case twins, and taken by index.
#pragma once

#include "Gmv/Script/GASStringManager.h"

enum GASBuiltinType
{
    GASBuiltin_empty_ = 0,
    GASBuiltin_Object = 1,
    GASBuiltin_Array = 2,
    GASBuiltin_String = 3,
    GASBuiltin_Number = 4,
    GASBuiltin_Boolean = 5,
    GASBuiltin_MovieClip = 6,
    GASBuiltin_Function = 7,
    GASBuiltin_unknown_ = 37,
    GASBuiltin_badtype_ = 38,
    GASBuiltin_undefined_ = 39,
    GASBuiltin_undefined = 42,
    GASBuiltin_null = 43,
    GASBuiltin_true = 44,
    GASBuiltin_false = 45,
    GASBuiltin_string = 46,
    GASBuiltin_number = 47,
    GASBuiltin_boolean = 48,
    GASBuiltin_movieclip = 49,
    GASBuiltin_object = 50,
    GASBuiltin_function = 51,
    GASBuiltin_this = 52,
    GASBuiltin_super = 53,
    GASBuiltin__global = 54,
    GASBuiltin__root = 55,
    GASBuiltin__parent = 56,
    GASBuiltin_arguments = 59,
    GASBuiltin_NaN = 64,
    GASBuiltin_Infinity = 65,
    GASBuiltin_minusInfinity_ = 66,
    GASBuiltin_prototype = 67,
    GASBuiltin___proto__ = 68,
    GASBuiltin_constructor = 69,
    GASBuiltin___constructor__ = 70,
    GASBuiltin__listeners = 71,
    GASBuiltin___resolve = 72,
    GASBuiltin_typeFunction_ = 73,
    GASBuiltin_typeObject_ = 74,
    GASBuiltin_objectObject_ = 75,
    GASBuiltin_toString = 76,
    GASBuiltin_valueOf = 77,
    GASBuiltin_length = 138,
    GASBuiltinConst_Count_ = 139
};

class GASStringBuiltinManager : public GASStringManager
{
public:
    GASStringBuiltinManager();
    ~GASStringBuiltinManager();

    static const char* GetBuiltinCString(unsigned index);

    const GASString& GetBuiltin(GASBuiltinType index) const { return *reinterpret_cast<const GASString*>(&Builtins[index]); }
    GASStringManager* GetStringManager() { return this; }

private:
    // Raw storage so the entries can be made after the manager and dropped
    // before its leak report.
    alignas(GASString) unsigned char Builtins[GASBuiltinConst_Count_][sizeof(GASString)];
};
