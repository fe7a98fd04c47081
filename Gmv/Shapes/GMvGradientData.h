// Gradients: the records of a gradient fill, its colour ramp, the gradient
// image (a 256 x 1 strip for linear gradients, a square whose side follows
// the steepest colour change for radial ones), and the key and bind-time
// creator through which equal gradients anywhere in the process share one
// image in the weak resource library.
//
// Any record count and any order of ratios gives a defined ramp: no records
// is opaque black, one record is its colour, ratios that go backwards add
// nothing, and the entries after the last record repeat its colour.
#pragma once

#include "Gmv/Kernel/GColor.h"
#include "Gmv/Kernel/GImage.h"
#include "Gmv/Kernel/GMvState.h"
#include "Gmv/Kernel/GRefCount.h"
#include "Gmv/Loader/GMvMovieDataDef.h"
#include "Gmv/Loader/GMvResource.h"

class GMvResourceWeakLib;
class GMvImageCreator;
class GMvRenderConfig;
class GMvLog;

// Loader state 21: how big radial gradient images are made.
class GMvGradientParams : public GMvState
{
public:
    explicit GMvGradientParams(UInt32 fixedSize = 0, bool adaptive = true)
        : GMvState(State_GradientParams), FixedSize(fixedSize), Adaptive(adaptive) {}
    UInt32 FixedSize;  // used when not adaptive; 0 means 64
    bool Adaptive;     // size from the steepest colour change
};

struct GMvGradientRecord
{
    UByte Ratio;
    GColor Color;
};

class GMvGradientData : public GRefCountBase<GMvGradientData>
{
public:
    enum { Type_Linear = 0x10, Type_Radial = 0x12, Type_FocalRadial = 0x13 };

    GMvGradientData(UByte type, UInt16 recordCount, bool linearRGB);
    ~GMvGradientData() override;

    UByte GetType() const { return Type; }
    bool IsLinearRGB() const { return LinearRGB != 0; }
    UInt16 GetRecordCount() const { return RecordCount; }
    GMvGradientRecord& GetRecord(unsigned i) { return pRecords[i]; }
    const GMvGradientRecord& GetRecord(unsigned i) const { return pRecords[i]; }
    float GetFocalRatio() const { return FocalRatio; }
    void SetFocalRatio(float f) { FocalRatio = f; }
    // Keeps min(n, old count) records; false when memory runs out.
    bool SetRecordCount(UInt16 n);

    void ComputeRamp(GColor ramp[256]) const;
    // Side of the square image of a radial gradient (params may be null).
    unsigned GetImageSize(const GMvGradientParams* params) const;
    // A new RGBA image of the gradient, or null (unknown type, no memory).
    GImage* CreateGradientImage(const GMvGradientParams* params) const;

    // Equality and hash of the key: type, flags, focal ratio and records.
    bool EqualsForKey(const GMvGradientData& o) const;
    UPInt GetKeyHash() const;

private:
    UByte LinearRGB;
    UByte Type;
    UInt16 RecordCount;
    GMvGradientRecord* pRecords;
    float FocalRatio;
};

// Key type 3 of a gradient image: the gradient data it is made from.
class GMvGradientImageResourceKey : public GMvResourceKey::KeyInterface
{
public:
    static GMvResourceKey CreateKey(GMvGradientData* data);
    void AddRef(void* data) override;
    void Release(void* data) override;
    GMvResourceKey::KeyType GetKeyType(void*) const override { return GMvResourceKey::Key_Gradient; }
    UPInt GetHashCode(void* data) const override;
    bool KeyEquals(void* data, const GMvResourceKey& other) const override;
};

// Deferred resource data that makes the gradient image at bind time.
class GMvGradientImageResourceCreator : public GMvResourceData::DataInterface
{
public:
    static GMvResourceData CreateGradientResourceData(GMvGradientData* data);
    void AddRef(void* data) override;
    void Release(void* data) override;
    bool CreateResource(void* data, GMvResourceBindData* out, GMvLoadStates* ls) const override;
};

// The image resource of a gradient, shared through the library: found, waited
// for, or created here. A new reference, or null ("Failed to create gradient").
GMvResource* GMv_GetGradientImage(GMvGradientData* data, GMvResourceWeakLib* lib, const GMvGradientParams* params,
                                  GMvImageCreator* creator, GMvRenderConfig* renderConfig, GMvLog* log);
