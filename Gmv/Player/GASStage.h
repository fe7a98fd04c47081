// The Stage class: the size and layout of the movie's view, read from and
// set on the movie root; its class object is a broadcaster of "onResize".
#pragma once

#include "Gmv/Script/GASFunctionObject.h"
#include "Gmv/Script/GASPrototype.h"

class GASGlobalContext;
class GMvMovieRoot;

class GASStageObject : public GASObject
{
public:
    explicit GASStageObject(const GASStringContext* sc) : GASObject(sc) {}
    int GetObjectType() const override { return ObjectType_Stage; }
};

class GASStageProto : public GASPrototype<GASStageObject>
{
public:
    GASStageProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);
};

class GASStageCtorFunction : public GASCFunctionObject
{
public:
    explicit GASStageCtorFunction(const GASStringContext* sc);
    GASObject* CreateNewObject(GASEnvironment* env) override;
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) override;
    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags = 0) override;
    bool GetMemberRaw(const GASStringContext* sc, const GASString& name, GASValue* out) override;
    bool SetMemberRaw(const GASStringContext* sc, const GASString& name, const GASValue& value,
                      UByte flags = 0) override;

    // Broadcasts "onResize" (with the visible rectangle as argument when the
    // extensions are on).
    static void NotifyOnResize(GASEnvironment* env, GASObjectInterface* stage);
    // Queued by the movie root when the view changed: notifies only when
    // a script already made the class.
    static void OnResizeAction(GMvASCharacter* level0, const GASValue*, unsigned);

private:
    // The view members ("width", "height", "scaleMode", "align" and, with
    // the extensions, the rectangles): false for any other name or without
    // a movie root.
    bool ReadView(GASEnvironment* env, const GASStringContext* sc, const GASString& name, GASValue* out);
    bool WriteView(GASEnvironment* env, const GASStringContext* sc, const GASString& name, const GASValue& value);
    static GASEnvironment* RawEnvironment(const GASStringContext* sc);
};

// The lazily run registration of class 18 ("Stage").
GASFunctionRef GAS_RegisterStageClass(GASGlobalContext* gc);
