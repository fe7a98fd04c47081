// flash.display.BitmapData (object type 26): a handle on one image resource
// of a movie (an exported bitmap, or a host image through "img://" and
// "imgps://" URLs) that scripts pass to attachBitmap and read the size of.
// It gives no access to pixels.
#pragma once

#include "Gmv/Kernel/GString.h"
#include "Gmv/Script/GASPrototype.h"

class GMvImageResource;
class GMvResource;

class GASBitmapData : public GASObject
{
public:
    explicit GASBitmapData(const GASStringContext* sc) : GASObject(sc) {}
    explicit GASBitmapData(GASEnvironment* env);
    ~GASBitmapData() override;

    int GetObjectType() const override { return ObjectType_BitmapData; }
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) override;
    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags = 0) override;

    GMvImageResource* GetImage() const { return pImage; }
    void SetImage(GASEnvironment* env, GMvImageResource* image);

    // An exported image of the environment's movie, or a host image URL; null
    // when the name names neither.
    static GPtr<GASBitmapData> LoadBitmap(GASEnvironment* env, const GString& name);
    static bool IsImageURL(const char* name);

private:
    GMvImageResource* pImage = nullptr;  // counted
};

class GASBitmapDataProto : public GASPrototype<GASBitmapData>
{
public:
    GASBitmapDataProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);
};

class GASBitmapDataCtorFunction : public GASCFunctionObject
{
public:
    explicit GASBitmapDataCtorFunction(const GASStringContext* sc);
    // `new BitmapData` makes nothing: the class is called as a function or
    // asked to loadBitmap.
    GASObject* CreateNewObject(GASEnvironment*) override { return nullptr; }
};
