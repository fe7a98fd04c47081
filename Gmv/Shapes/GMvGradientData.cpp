/*
 * Gradient data holds ratio and colour records and turns them into a 256-entry colour ramp, then
 * into an RGBA image: a 256 x 1 strip for linear gradients, or a square with an outer ring at the
 * last ramp colour for radial and focal ones. A process-wide key and creator let the weak resource
 * library share one image among equal gradients. GMv_GetGradientImage binds the key, and the
 * caller that must resolve it builds the image through the image creator while the other callers
 * wait. Equality covers every field, but the hash covers only the type, ratios and colours.
 */
#include "Gmv/Shapes/GMvGradientData.h"

#include "Gmv/Kernel/GMemory.h"
#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvLoadStates.h"
#include "Gmv/Loader/GMvResourceLib.h"

#include <cmath>
#include <cstring>

namespace {

// toLinear raises a channel to this power and fromLinear to its inverse.
const float LinearRGBPower = 2.17f;

// Shift 16 is red, 8 green, 0 blue and 24 alpha, as put writes them.
UInt32 Channel(GColor c, int shift) { return (c.Raw >> shift) & 0xFF; }

}  // namespace

// RecordCount starts at 0 and pRecords at null, so SetRecordCount allocates n records of ratio 0
// and colour 0; if that fails, the data keeps zero records.
GMvGradientData::GMvGradientData(UByte type, UInt16 recordCount, bool linearRGB)
    : LinearRGB(linearRGB ? 1 : 0), Type(type), RecordCount(0), pRecords(nullptr), FocalRatio(0)
{
    // Shapes share gradients across movie instances and loading threads.
    SetRefCountMode(1);
    SetRecordCount(recordCount);
}

GMvGradientData::~GMvGradientData()
{
    GMemory::Free(pRecords);
}

bool GMvGradientData::SetRecordCount(UInt16 n)
{
    if (n == RecordCount)
        return true;
    GMvGradientRecord* records = nullptr;
    if (n) {
        records = static_cast<GMvGradientRecord*>(GMemory::Alloc(sizeof(GMvGradientRecord) * n));
        // When memory runs out, the old records and count stay.
        if (!records)
            return false;
        for (unsigned i = 0; i < n; ++i)
            records[i] = i < RecordCount ? pRecords[i] : GMvGradientRecord{0, GColor(0)};
    }
    GMemory::Free(pRecords);
    pRecords = records;
    RecordCount = n;
    return true;
}

void GMvGradientData::ComputeRamp(GColor ramp[256]) const
{
    if (RecordCount == 0) {
        for (int i = 0; i < 256; ++i)
            ramp[i] = GColor(0xFF000000u);
        return;
    }
    if (RecordCount == 1) {
        for (int i = 0; i < 256; ++i)
            ramp[i] = pRecords[0].Color;
        return;
    }
    bool linear = LinearRGB != 0;
    // 8-bit channel values to 16-bit linear light, and back.
    UInt32 toLinear[256];
    for (int v = 0; v < 256; ++v)
        toLinear[v] = linear ? UInt32(std::floor(std::pow(v / 255.0, double(LinearRGBPower)) * 65535 + 0.5))
                             : UInt32(v * 257);
    auto fromLinear = [](SInt32 c) {
        double v = std::floor(std::pow(c / 65535.0, 1.0 / double(LinearRGBPower)) * 255 + 0.5);
        return UInt32(v < 0 ? 0 : v > 255 ? 255 : v);
    };

    // Entries below the first ratio take its colour: a first ratio of 10 fills ramp[0] to ramp[9].
    int next = 0;
    for (; next < pRecords[0].Ratio; ++next)
        ramp[next] = pRecords[0].Color;
    GColor last = pRecords[0].Color;
    for (unsigned k = 1; k < RecordCount; ++k) {
        GColor a = pRecords[k - 1].Color, b = pRecords[k].Color;
        // Segment k fills from next up to its ratio, with weight j / n going from 1 to n: ratios 0
        // and 2 with channel values 0 and 100 give ramp[0] 50 and ramp[1] 100. A ratio below next
        // gives n 0 and adds nothing, though last still becomes its colour.
        int end = pRecords[k].Ratio > next ? pRecords[k].Ratio : next;
        int n = end - next;
        for (int j = 1; j <= n; ++j, ++next) {
            UInt32 out = 0;
            for (int shift : {0, 8, 16}) {
                SInt32 ca = SInt32(Channel(a, shift)), cb = SInt32(Channel(b, shift));
                UInt32 v;
                if (linear) {
                    SInt32 la = SInt32(toLinear[ca]), lb = SInt32(toLinear[cb]);
                    // Linear RGB blends in 16-bit linear light, and fromLinear rounds and clamps
                    // the result back to 0..255; alpha below is always blended directly.
                    v = fromLinear(la + (lb - la) * j / n);
                } else {
                    // Signed division truncates toward zero, so a falling channel stays nearer to
                    // a.
                    v = UInt32(ca + (cb - ca) * j / n);
                }
                out |= v << shift;
            }
            SInt32 aa = SInt32(Channel(a, 24)), ab = SInt32(Channel(b, 24));
            out |= UInt32(aa + (ab - aa) * j / n) << 24;
            ramp[next] = GColor(out);
        }
        last = b;
    }
    for (; next < 256; ++next)
        ramp[next] = last;
}

unsigned GMvGradientData::GetImageSize(const GMvGradientParams* params) const
{
    static const unsigned Sizes[18] = {16, 16, 32, 32, 64, 64, 64, 128, 128, 128, 128, 128, 128, 256, 256, 256, 256, 256};
    // Gives the fixed size when not adaptive; with null params the size is adaptive.
    if (params && !params->Adaptive)
        return params->FixedSize ? params->FixedSize : 64;
    float slope = 0;
    // Finds the steepest change of any channel per ratio step, taken only between records whose
    // ratio rises.
    for (unsigned k = 1; k < RecordCount; ++k) {
        int d = int(pRecords[k].Ratio) - int(pRecords[k - 1].Ratio);
        if (d <= 0)
            continue;
        for (int shift : {0, 8, 16, 24}) {
            int delta = int(Channel(pRecords[k].Color, shift)) - int(Channel(pRecords[k - 1].Color, shift));
            slope = std::fmax(slope, float(delta < 0 ? -delta : delta) / float(d));
        }
    }
    if (slope == 0)
        return 64;
    if (LinearRGB)
        slope *= 1.5f;
    if (Type == Type_FocalRadial && std::fabs(FocalRatio) > 0.5f)
        slope /= 1.01f - std::fabs(FocalRatio);
    // Keeps a NaN or negative slope out of the index.
    if (!(slope > 0))
        slope = 0;
    // A slope of 1 (0 to 255 over the whole range) gives floor(sqrt(5.9)) = 2 and a side of 32; a
    // full 255 step in one ratio unit gives 35, capped to 17, and a side of 256.
    int i = int(std::floor(std::sqrt((slope + 0.18f) * 5)));
    return Sizes[i > 17 ? 17 : i];
}

GImage* GMvGradientData::CreateGradientImage(const GMvGradientParams* params) const
{
    if (Type != Type_Linear && Type != Type_Radial && Type != Type_FocalRadial)
        return nullptr;
    GColor ramp[256];
    ComputeRamp(ramp);
    // Image bytes are red, green, blue, alpha.
    auto put = [](GImage* image, UInt32 x, UInt32 y, GColor c) {
        UByte* p = image->GetScanline(y) + 4 * x;
        p[0] = UByte(c.Raw >> 16);
        p[1] = UByte(c.Raw >> 8);
        p[2] = UByte(c.Raw);
        p[3] = UByte(c.Raw >> 24);
    };
    if (Type == Type_Linear) {
        GImage* image = GImage::CreateImage(GImageBase::Image_ARGB_8888, 256, 1);
        if (image)
            for (UInt32 x = 0; x < 256; ++x)
                put(image, x, 0, ramp[x]);
        return image;
    }
    unsigned n = GetImageSize(params);
    // Radial sides are at least 4, so r below stays positive.
    if (n < 4)
        n = 4;
    GImage* image = GImage::CreateImage(GImageBase::Image_ARGB_8888, n, n);
    if (!image)
        return nullptr;
    // The centre is c and the radius r is one pixel inside it: for n 64, c is 32 and r is 31, and
    // the border pixels take ramp[255].
    float c = float(n / 2), r = c - 1;
    float fx = Type == Type_FocalRadial ? r * FocalRatio : 0.0f, fy = 0;
    float denom = r * r - (fx * fx + fy * fy);
    // A focal point on the circle (focal ratio of plus or minus 1) makes denom 0, so it is moved
    // one pixel inwards: with r 31, fx 31 becomes 30 and denom becomes 961 - 900 = 61.
    if (denom == 0) {
        if (fx != 0)
            fx += fx > 0 ? -1.0f : 1.0f;
        denom = r * r - fx * fx;
    }
    float k = r / denom;
    for (UInt32 y = 0; y < n; ++y)
        for (UInt32 x = 0; x < n; ++x) {
            if (x == 0 || y == 0 || x == n - 1 || y == n - 1) {
                put(image, x, y, ramp[255]);
                continue;
            }
            float px = float(x) - c + 0.5f, py = float(y) - c + 0.5f;
            float d;
            if (Type == Type_Radial) {
                d = std::sqrt(px * px + py * py);
            } else {
                float dx = px - fx, dy = py - fy;
                float q = fy * dx - fx * dy;
                d = (std::sqrt(std::fabs((dx * dx + dy * dy) * r * r - q * q)) + dx * fx + dy * fy) * k;
            }
            // The ratio of distance to radius becomes a ramp index: d 15.5 with r 31 gives
            // floor(128.5) = 128; a NaN t falls to index 0, and anything from 255 up gives 255.
            float t = std::floor(d * 256 / r + 0.5f);
            int index = t >= 255 || !(t >= 0) ? (t >= 0 ? 255 : 0) : int(t);
            put(image, x, y, ramp[index]);
        }
    return image;
}

bool GMvGradientData::EqualsForKey(const GMvGradientData& o) const
{
    if (RecordCount != o.RecordCount || Type != o.Type || FocalRatio != o.FocalRatio || LinearRGB != o.LinearRGB)
        return false;
    for (unsigned i = 0; i < RecordCount; ++i)
        if (pRecords[i].Ratio != o.pRecords[i].Ratio || pRecords[i].Color != o.pRecords[i].Color)
            return false;
    return true;
}

// The focal ratio and LinearRGB are left out of the hash; EqualsForKey tells such gradients apart.
UPInt GMvGradientData::GetKeyHash() const
{
    UInt32 h = Type;
    for (unsigned i = 0; i < RecordCount; ++i) {
        UInt32 c = pRecords[i].Color.Raw;
        h ^= (c >> 16) ^ pRecords[i].Ratio ^ c;
    }
    return h;
}

// ---- key and creator

namespace {
// There is one key and one creator instance for the process, and KeyEquals accepts only keys whose
// interface is this instance.
GMvGradientImageResourceKey GradientKey;
GMvGradientImageResourceCreator GradientCreator;
}  // namespace

GMvResourceKey GMvGradientImageResourceKey::CreateKey(GMvGradientData* data)
{
    return GMvResourceKey(&GradientKey, data);
}

void GMvGradientImageResourceKey::AddRef(void* data)
{
    if (data)
        static_cast<GMvGradientData*>(data)->AddRef();
}

void GMvGradientImageResourceKey::Release(void* data)
{
    if (data)
        static_cast<GMvGradientData*>(data)->Release();
}

UPInt GMvGradientImageResourceKey::GetHashCode(void* data) const
{
    return data ? static_cast<GMvGradientData*>(data)->GetKeyHash() : 0;
}

bool GMvGradientImageResourceKey::KeyEquals(void* data, const GMvResourceKey& other) const
{
    if (other.GetKeyInterface() != this || !data || !other.GetKeyData())
        return false;
    return static_cast<GMvGradientData*>(data)->EqualsForKey(*static_cast<GMvGradientData*>(other.GetKeyData()));
}

GMvResourceData GMvGradientImageResourceCreator::CreateGradientResourceData(GMvGradientData* data)
{
    return GMvResourceData(&GradientCreator, data);
}

void GMvGradientImageResourceCreator::AddRef(void* data)
{
    if (data)
        static_cast<GMvGradientData*>(data)->AddRef();
}

void GMvGradientImageResourceCreator::Release(void* data)
{
    if (data)
        static_cast<GMvGradientData*>(data)->Release();
}

// The parameters and image creator come from the bind states; on success, any resource already in
// out is released and replaced, and on failure out is left as it was.
bool GMvGradientImageResourceCreator::CreateResource(void* data, GMvResourceBindData* out, GMvLoadStates* ls) const
{
    GMvMovieDefBindStates* bind = ls->GetBindStates();
    GMvResource* res = GMv_GetGradientImage(static_cast<GMvGradientData*>(data), ls->GetLib(),
                                            static_cast<const GMvGradientParams*>(bind->GetGradientParams()),
                                            bind->GetImageCreator(), ls->GetRenderConfig(), ls->GetLog());
    if (!res)
        return false;
    if (out->pResource)
        out->pResource->Release();
    out->pResource = res;
    return true;
}

GMvResource* GMv_GetGradientImage(GMvGradientData* data, GMvResourceWeakLib* lib, const GMvGradientParams* params,
                                  GMvImageCreator* creator, GMvRenderConfig* renderConfig, GMvLog* log)
{
    if (!data || !lib)
        return nullptr;
    GMvResourceKey key = GMvGradientImageResourceKey::CreateKey(data);
    GMvResourceLib::BindHandle handle;
    // Any state other than needs-resolve means the image exists or another caller is making it, so
    // this call waits for it.
    if (lib->BindResourceKey(&handle, key) != GMvResourceLib::BindHandle::RS_NeedsResolve)
        return handle.WaitForResolve();
    // This caller now holds the resolve and ends it with Resolve or CancelResolve on every path
    // below.
    GPtr<GImage> image = GPtr<GImage>::Adopt(data->CreateGradientImage(params));
    GPtr<GImageInfoBaseImpl> info;
    if (image && creator) {
        GMvImageCreateInfo ci;
        ci.Type = GMvImageCreateInfo::Input_Image;
        ci.Use = 2;
        ci.pImage = image;
        ci.pRenderConfig = renderConfig;
        ci.pLog = log;
        info = GPtr<GImageInfoBaseImpl>::Adopt(creator->CreateImage(ci));
    }
    // This covers no image (unknown type or no memory), no creator, and a failed conversion.
    if (!info) {
        handle.CancelResolve("Failed to create gradient");
        return nullptr;
    }
    GMvResource* res = new GMvImageResource(info, key, 2);
    handle.Resolve(res);
    return res;
}
