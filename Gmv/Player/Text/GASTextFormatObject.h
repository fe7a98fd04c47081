// The TextFormat class (object type 30): a script object holding a sparse
// character format and a sparse paragraph format. Assigning one of its
// properties converts and clamps the value into the formats and stores the
// value as given; text fields apply the formats (setTextFormat) and fill new
// objects from theirs (getTextFormat) through SetTextFormat and
// SetParagraphFormat, which write the properties back. getTextExtent
// measures a text laid out with the object's formats.
//
// "kerning" and "letterSpacing" exist and reach the format only in movies
// of SWF 8 and later; "alpha" only while _global.gmvExtensions is true.
#pragma once

#include "Gmv/Script/GASPrototype.h"
#include "Gmv/Text/GMvTextFormat.h"
#include "Gmv/Text/GMvTextParagraphFormat.h"

class GASTextFormatObject : public GASObject
{
public:
    // The prototype's object part: no properties.
    explicit GASTextFormatObject(const GASStringContext* sc) : GASObject(sc) {}
    // A new object: every property null (DontDelete), empty formats.
    explicit GASTextFormatObject(GASEnvironment* env);

    int GetObjectType() const override { return ObjectType_TextFormat; }
    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags = 0) override;

    // The formats become the given ones and the properties show them (null
    // for what is absent).
    void SetTextFormat(GASEnvironment* env, const GMvTextFormat& format);
    void SetParagraphFormat(GASEnvironment* env, const GMvTextParagraphFormat& format);

    GMvTextFormat TextFormat;
    GMvTextParagraphFormat ParagraphFormat;

private:
    // Converts a property value into the formats; false when the value is
    // refused and the property must not be stored either.
    bool ApplyProperty(GASEnvironment* env, const char* name, const GASValue& value);
    void SetRaw(GASEnvironment* env, const char* name, const GASValue& value);
};

// A new TextFormat through the global constructor (so that a script's
// replacement of TextFormat is honoured); null when that does not give a
// TextFormat object.
GPtr<GASTextFormatObject> GAS_CreateTextFormat(GASEnvironment* env);

// The lazily run registration of class 32 ("TextFormat").
GASFunctionRef GAS_RegisterTextFormatClass(GASGlobalContext* gc);
