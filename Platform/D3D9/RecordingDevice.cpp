/*
 * A Direct3D 9 style device that draws nothing, records each call as a text line and keeps enough
 * state and memory for inspection afterwards. Surfaces, textures and buffers are RecResource
 * objects holding zero-filled byte arrays. They register a pointer to their own device field with
 * resourceMade and remove it with resourceGone, which also unbinds them, so either the device or
 * the resource may die first. Locks hand out pointers into those arrays. Draw calls copy the
 * vertex bytes they reach (and their indices) into Draw records. Query methods such as
 * renderState, callsStartingWith, shaderText and nameOf read back what was recorded.
 */
#include "Platform/D3D9/RecordingDevice.h"

#include "Platform/D3D9/D3D9Formats.h"
#include "Platform/D3D9/D3D9Shader.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace qv::d3d9 {

namespace {

// Formats as uppercase hexadecimal with a 0x prefix, so 255 gives "0xFF"; sixteen bytes hold "0x",
// eight digits and the terminator.
std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

}  // namespace

// Every recorded object has a name for the call lines; resources also know
// their device until it dies.
class RecordingDevice::Named {
public:
    // The virtual destructor makes Named polymorphic, which nameOf and textureDesc need for their
    // dynamic_cast from an interface pointer.
    virtual ~Named() = default;
    // The name shown in call lines, such as "vb#2", or "target" and "depth" for the device's own
    // surfaces.
    std::string name;
};

namespace {

using Named = RecordingDevice::Named;

// What GetDirect3D hands out; it only answers the adapter description.
class RecDirect3D : public Direct3D {
public:
    std::string GetAdapterDescription() const override { return "recording device"; }
};

// Resources tell the device when they come and go; the device may die
// first, after which they only free their memory.
template <class Base>
class RecResource : public Base, public Named {
public:
    // Takes the next name for its kind and registers the address of mDevice, so the dying device
    // can null it through that slot.
    explicit RecResource(RecordingDevice* device, const char* kind) : mDevice(device) {
        name = device->nextName(kind);
        device->resourceMade(this, &mDevice);
    }
    // After the device has died, mDevice is null and nothing is told; the object only frees its
    // bytes.
    ~RecResource() override {
        if (mDevice) mDevice->resourceGone(this, this);
    }
    // Adds a reference to the device for the caller; once the device is gone it gives null and
    // D3DERR_INVALIDCALL.
    HRESULT GetDevice(Device** device) {
        *device = mDevice;
        if (mDevice) mDevice->AddRef();
        return mDevice ? D3D_OK : D3DERR_INVALIDCALL;
    }
    RecordingDevice* mDevice;
};

class RecSurface : public RecResource<Surface> {
public:
    // The pitch comes from RowBytes; the store holds at least one row even when RowCount gives
    // zero. A format with no row size gives pitch 0, which LockRect then refuses.
    RecSurface(RecordingDevice* device, D3DSURFACE_DESC desc) : RecResource(device, "surf"), mDesc(desc) {
        mPitch = RowBytes(desc.Format, desc.Width);
        mBytes.assign(size_t(mPitch) * std::max<UINT>(1, RowCount(desc.Format, desc.Height)), 0);
    }
    HRESULT GetDevice(Device** device) override { return RecResource::GetDevice(device); }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override {
        *desc = mDesc;
        return D3D_OK;
    }
    // One lock at a time, and the rectangle must be non-empty and inside the surface. With 4 bytes
    // per pixel and pitch 256, a rect at left 2, top 3 points 3*256+2*4 = 776 bytes in. For
    // compressed formats the coordinates are divided by 4 into block rows and columns, so left 8,
    // top 4 lands on block row 1, column 2.
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
        if (mLocked || mPitch == 0) return D3DERR_INVALIDCALL;
        // A null rectangle means the whole surface.
        RECT r = rect ? *rect : RECT{0, 0, int32_t(mDesc.Width), int32_t(mDesc.Height)};
        if (r.left < 0 || r.top < 0 || r.right > int32_t(mDesc.Width) || r.bottom > int32_t(mDesc.Height) ||
            r.left >= r.right || r.top >= r.bottom)
            return D3DERR_INVALIDCALL;
        const bool blocks = IsCompressedFormat(mDesc.Format);
        locked->Pitch = int32_t(mPitch);
        locked->pBits = mBytes.data() + size_t(blocks ? r.top / 4 : r.top) * mPitch +
                        size_t(blocks ? r.left / 4 : r.left) * BytesPerPixelOrBlock(mDesc.Format);
        // The surface is marked locked even when no device is left to record the line.
        mLocked = true;
        if (mDevice)
            mDevice->record("LockRect " + name + " " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                            std::to_string(r.right) + " " + std::to_string(r.bottom) + " " + Hex(flags));
        return D3D_OK;
    }
    // Unlocking is not recorded; it fails only when no lock is held.
    HRESULT UnlockRect() override {
        if (!mLocked) return D3DERR_INVALIDCALL;
        mLocked = false;
        return D3D_OK;
    }
    const uint8_t* bytes() const { return mBytes.data(); }
    UINT pitch() const { return mPitch; }
    D3DSURFACE_DESC mDesc;

private:
    UINT mPitch = 0;
    std::vector<uint8_t> mBytes;
    bool mLocked = false;
};

class RecTexture : public RecResource<Texture> {
public:
    // Each level halves both sides, clamped at 1: 100x30 gives 100x30, 50x15, 25x7, 12x3, 6x1.
    // Level surfaces register like any resource and first take a "surf#n" name, which is then
    // replaced by "tex#k.i".
    RecTexture(RecordingDevice* device, D3DSURFACE_DESC desc, UINT levels) : RecResource(device, "tex"), mDesc(desc) {
        for (UINT i = 0; i < levels; ++i) {
            D3DSURFACE_DESC level = desc;
            level.Width = std::max<UINT>(1, desc.Width >> i);
            level.Height = std::max<UINT>(1, desc.Height >> i);
            auto* surface = new RecSurface(device, level);
            surface->name = name + "." + std::to_string(i);
            mLevels.push_back(surface);
        }
    }
    // Drops the one reference per level held since construction; a level that a caller still holds
    // from GetSurfaceLevel lives on.
    ~RecTexture() override {
        for (RecSurface* s : mLevels) s->Release();
    }
    HRESULT GetDevice(Device** device) override { return RecResource::GetDevice(device); }
    DWORD GetLevelCount() override { return DWORD(mLevels.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
        if (level >= mLevels.size()) return D3DERR_INVALIDCALL;
        *desc = mLevels[level]->mDesc;
        return D3D_OK;
    }
    HRESULT GetSurfaceLevel(UINT level, Surface** surface) override {
        if (level >= mLevels.size()) return D3DERR_INVALIDCALL;
        // The caller gets its own reference, released separately from the texture's.
        mLevels[level]->AddRef();
        *surface = mLevels[level];
        return D3D_OK;
    }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
        if (level >= mLevels.size()) return D3DERR_INVALIDCALL;
        // Delegating to the level surface makes the recorded LockRect line carry the level's name,
        // such as "tex#1.2".
        return mLevels[level]->LockRect(locked, rect, flags);
    }
    HRESULT UnlockRect(UINT level) override {
        if (level >= mLevels.size()) return D3DERR_INVALIDCALL;
        return mLevels[level]->UnlockRect();
    }
    // The top-level description as created, which textureDesc returns.
    D3DSURFACE_DESC mDesc;
    std::vector<RecSurface*> mLevels;
};

template <class Base>
class RecBuffer : public RecResource<Base> {
public:
    // The buffer's bytes start zeroed and keep whatever callers write through Lock.
    RecBuffer(RecordingDevice* device, const char* kind, UINT length) : RecResource<Base>(device, kind) {
        mBytes.assign(length, 0);
    }
    HRESULT GetDevice(Device** device) override { return RecResource<Base>::GetDevice(device); }
    // A size of 0 locks through the end. The check compares size with the room left after offset,
    // once offset is known to be no larger than the buffer: with 100 bytes, offset 60 and size 50
    // fails since only 40 remain. DISCARD is logged in preference to NOOVERWRITE, and neither
    // clears the bytes.
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override {
        if (mLocked || offset > mBytes.size() || (size && size > mBytes.size() - offset)) return D3DERR_INVALIDCALL;
        std::string how = flags & D3DLOCK_DISCARD ? "DISCARD" : flags & D3DLOCK_NOOVERWRITE ? "NOOVERWRITE" : "0";
        if (this->mDevice)
            this->mDevice->record("Lock " + this->name + " " + std::to_string(offset) + " " + std::to_string(size) +
                                  " " + how);
        *data = mBytes.data() + offset;
        mLocked = true;
        return D3D_OK;
    }
    HRESULT Unlock() override {
        if (!mLocked) return D3DERR_INVALIDCALL;
        mLocked = false;
        return D3D_OK;
    }
    UINT GetSize() const override { return UINT(mBytes.size()); }
    std::vector<uint8_t> mBytes;

private:
    bool mLocked = false;
};

// Declarations and shaders are Named but not RecResource, so they never register with the device
// and resourceGone never unbinds them.
class RecDeclaration : public VertexDeclaration, public Named {
public:
    std::vector<D3DVERTEXELEMENT9> elements;
};
class RecVertexShader : public VertexShader, public Named {
public:
    std::string text;
};
class RecPixelShader : public PixelShader, public Named {
public:
    std::string text;
};

// Primitive types not listed appear as "?" in call lines.
const char* PrimitiveName(D3DPRIMITIVETYPE type) {
    switch (type) {
    case D3DPT_POINTLIST: return "POINTLIST";
    case D3DPT_LINELIST: return "LINELIST";
    case D3DPT_LINESTRIP: return "LINESTRIP";
    case D3DPT_TRIANGLELIST: return "TRIANGLELIST";
    case D3DPT_TRIANGLESTRIP: return "TRIANGLESTRIP";
    }
    return "?";
}

// Default stream formatting keeps six significant digits, so 1.0 prints "1" and 0.5 prints "0.5".
std::string FloatText(float v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

}  // namespace

// The capabilities the device reports unless Options says otherwise; CreateTexture checks sizes
// against the 4096 limit here.
D3DCAPS9 RecordingDevice::Options::DefaultCaps() {
    D3DCAPS9 caps;
    caps.Caps2 = D3DCAPS2_DYNAMICTEXTURES;
    caps.PrimitiveMiscCaps = D3DPMISCCAPS_SEPARATEALPHABLEND;
    caps.StencilCaps = 0xFF;
    caps.DeclTypes = D3DDTCAPS_UBYTE4 | D3DDTCAPS_UBYTE4N;
    caps.VertexShaderVersion = VertexShaderVersion(2, 0);
    caps.PixelShaderVersion = PixelShaderVersion(2, 0);
    caps.MaxTextureWidth = caps.MaxTextureHeight = 4096;
    caps.MaxSimultaneousTextures = 8;
    caps.MaxTextureBlendStages = 8;
    return caps;
}

RecordingDevice* RecordingDevice::Create(const Options& options) { return new RecordingDevice(options); }

// The device owns a render target named "target" and, when a depth-stencil format is given, a
// surface named "depth" of the same size. Both register as resources like any other, and the
// viewport starts covering the whole target.
RecordingDevice::RecordingDevice(const Options& options) : mOptions(options) {
    mDirect3D = new RecDirect3D();
    D3DSURFACE_DESC target;
    target.Format = D3DFMT_X8R8G8B8;
    target.Usage = D3DUSAGE_RENDERTARGET;
    target.Width = options.targetWidth;
    target.Height = options.targetHeight;
    mRenderTarget = new RecSurface(this, target);
    // Counts the surfaces the device made for itself.
    ++mFixedSurfaces;
    static_cast<RecSurface*>(mRenderTarget)->name = "target";
    if (options.depthStencilFormat != D3DFMT_UNKNOWN) {
        D3DSURFACE_DESC depth = target;
        depth.Format = options.depthStencilFormat;
        depth.Usage = 0;
        mDepthStencil = new RecSurface(this, depth);
        ++mFixedSurfaces;
        static_cast<RecSurface*>(mDepthStencil)->name = "depth";
    }
    mViewport.Width = options.targetWidth;
    mViewport.Height = options.targetHeight;
}

// Releasing its own surfaces first lets them deregister while the device is still whole. Every
// resource still registered afterwards has its device pointer cleared, so its later destruction
// does not call into this device.
RecordingDevice::~RecordingDevice() {
    mRenderTarget->Release();
    if (mDepthStencil) mDepthStencil->Release();
    mDirect3D->Release();
    for (auto& entry : mResources) *entry.second = nullptr;
}

// Maps each live resource to its device field, the slot the destructor nulls.
void RecordingDevice::resourceMade(Named* resource, RecordingDevice** deviceSlot) {
    mResources[resource] = deviceSlot;
}

// Bound pointers are held as interface types, so each is compared as Unknown against the same
// object seen through its base; textures, the stream and the index buffer are unbound, while
// declarations and shaders are not resources and stay untouched.
void RecordingDevice::resourceGone(Named* resource, Unknown* asUnknown) {
    mResources.erase(resource);
    // A resource that dies while bound is unbound, as the device would.
    for (BaseTexture*& t : mTextures)
        if (static_cast<Unknown*>(t) == asUnknown) t = nullptr;
    if (static_cast<Unknown*>(mStream) == asUnknown) mStream = nullptr;
    if (static_cast<Unknown*>(mIndices) == asUnknown) mIndices = nullptr;
}

// Numbers each kind separately from 1, so the first texture is "tex#1" and the next "tex#2".
std::string RecordingDevice::nextName(const char* kind) { return std::string(kind) + "#" + std::to_string(++mNameCounters[kind]); }

// Keeps recorded lines beginning with prefix, in call order; lines shorter than the prefix never
// match.
std::vector<std::string> RecordingDevice::callsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& line : mCalls)
        if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    return out;
}

// Out-of-range states read as 0 rather than failing; the same holds for stage and sampler states
// below.
DWORD RecordingDevice::renderState(D3DRENDERSTATETYPE state) const { return state < D3DRS_MAX ? mStates.render[state] : 0; }
DWORD RecordingDevice::stageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const {
    return stage < DeviceStates::Stages && type < D3DTSS_MAX ? mStates.stage[stage][type] : 0;
}
DWORD RecordingDevice::samplerState(DWORD sampler, D3DSAMPLERSTATETYPE type) const {
    return sampler < DeviceStates::Stages && type < D3DSAMP_MAX ? mStates.sampler[sampler][type] : 0;
}

// The static_cast requires a shader made by this device; null gives an empty text.
std::string RecordingDevice::shaderText(const VertexShader* shader) {
    return shader ? static_cast<const RecVertexShader*>(shader)->text : std::string();
}
std::string RecordingDevice::shaderText(const PixelShader* shader) {
    return shader ? static_cast<const RecPixelShader*>(shader)->text : std::string();
}
std::vector<D3DVERTEXELEMENT9> RecordingDevice::declarationElements(const VertexDeclaration* declaration) {
    return declaration ? static_cast<const RecDeclaration*>(declaration)->elements : std::vector<D3DVERTEXELEMENT9>();
}
// Null, or an object that is not Named, gives "null", which is what call lines show for unbinding.
std::string RecordingDevice::nameOf(const Unknown* resource) {
    auto* named = dynamic_cast<const Named*>(resource);
    return named ? named->name : "null";
}
// Only textures made by this device have a description; anything else gives a default-constructed
// one.
D3DSURFACE_DESC RecordingDevice::textureDesc(const BaseTexture* texture) {
    auto* t = dynamic_cast<const RecTexture*>(texture);
    return t ? t->mDesc : D3DSURFACE_DESC();
}

HRESULT RecordingDevice::GetDirect3D(Direct3D** direct3d) {
    mDirect3D->AddRef();
    *direct3d = mDirect3D;
    return D3D_OK;
}

HRESULT RecordingDevice::GetDeviceCaps(D3DCAPS9* caps) {
    *caps = mOptions.caps;
    return D3D_OK;
}

// Reset sets the cooperative level back to D3D_OK.
HRESULT RecordingDevice::TestCooperativeLevel() { return mCooperativeLevel; }

HRESULT RecordingDevice::Reset(D3DPRESENT_PARAMETERS*) {
    record("Reset");
    mCooperativeLevel = D3D_OK;
    return D3D_OK;
}

// The call is recorded before it is checked, so refused creations still appear in the log.
HRESULT RecordingDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                       D3DPOOL pool, Texture** texture) {
    record("CreateTexture " + std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(levels) +
           " " + FormatName(format) + (usage & D3DUSAGE_DYNAMIC ? " DYNAMIC" : "") +
           (pool == D3DPOOL_SYSTEMMEM ? " SYSTEMMEM" : ""));
    *texture = nullptr;
    // Fails for an unusable device, a format in refusedTextureFormats or with no byte size, a zero
    // side, or a side above the caps limit.
    if (!usable() || mOptions.refusedTextureFormats.count(format) || !BytesPerPixelOrBlock(format) || !width ||
        !height || width > mOptions.caps.MaxTextureWidth || height > mOptions.caps.MaxTextureHeight)
        return D3DERR_INVALIDCALL;
    // The full chain length: 300 halves through 150, 75, 37, 18, 9, 4, 2 and 1, giving 9 levels. A
    // request of 0 takes the full chain and larger requests are clamped to it.
    UINT full = 1;
    for (UINT size = std::max(width, height); size > 1; size >>= 1) ++full;
    D3DSURFACE_DESC desc;
    desc.Format = format;
    desc.Usage = usage;
    desc.Pool = pool;
    desc.Width = width;
    desc.Height = height;
    *texture = new RecTexture(this, desc, levels == 0 ? full : std::min(levels, full));
    return D3D_OK;
}

HRESULT RecordingDevice::CreateVertexBuffer(UINT length, DWORD usage, D3DPOOL pool, VertexBuffer** buffer) {
    record("CreateVertexBuffer " + std::to_string(length));
    *buffer = nullptr;
    // A limit of 0 means no limit; every refusal reports D3DERR_OUTOFVIDEOMEMORY.
    if (!usable() || !length || (mOptions.maxVertexBufferBytes && length > mOptions.maxVertexBufferBytes))
        return D3DERR_OUTOFVIDEOMEMORY;
    *buffer = new RecBuffer<VertexBuffer>(this, "vb", length);
    return D3D_OK;
}

HRESULT RecordingDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                           IndexBuffer** buffer) {
    record("CreateIndexBuffer " + std::to_string(length) + " " + FormatName(format));
    *buffer = nullptr;
    // Same rules as vertex buffers, against the separate index-buffer limit.
    if (!usable() || !length || (mOptions.maxIndexBufferBytes && length > mOptions.maxIndexBufferBytes))
        return D3DERR_OUTOFVIDEOMEMORY;
    *buffer = new RecBuffer<IndexBuffer>(this, "ib", length);
    return D3D_OK;
}

HRESULT RecordingDevice::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, VertexDeclaration** declaration) {
    auto* made = new RecDeclaration();
    made->name = nextName("decl");
    // Copies elements up to the terminator whose Stream is 0xFF; the terminator itself is not
    // kept.
    for (const D3DVERTEXELEMENT9* e = elements; e->Stream != 0xFF; ++e) made->elements.push_back(*e);
    record("CreateVertexDeclaration " + made->name);
    *declaration = made;
    return D3D_OK;
}

HRESULT RecordingDevice::CreateVertexShader(const ShaderCode* code, VertexShader** shader) {
    *shader = nullptr;
    // Null code, or code for the other stage, is refused and nothing is recorded.
    if (!code || code->stage() != ShaderStage::Vertex) return D3DERR_INVALIDCALL;
    auto* made = new RecVertexShader();
    made->name = nextName("vs");
    made->text = code->text();
    record("CreateVertexShader " + made->name);
    *shader = made;
    return D3D_OK;
}

HRESULT RecordingDevice::CreatePixelShader(const ShaderCode* code, PixelShader** shader) {
    *shader = nullptr;
    // Same checks as CreateVertexShader, for the pixel stage.
    if (!code || code->stage() != ShaderStage::Pixel) return D3DERR_INVALIDCALL;
    auto* made = new RecPixelShader();
    made->name = nextName("ps");
    made->text = code->text();
    record("CreatePixelShader " + made->name);
    *shader = made;
    return D3D_OK;
}

// Copies a rectangle between two surfaces of this device and fails for any other kind. The call is
// recorded before its checks. Source rect 2,2,10,6 to point 4,0 gives w 8, h 4 and target
// 4,0,12,4.
HRESULT RecordingDevice::UpdateSurface(Surface* source, const RECT* sourceRect, Surface* destination,
                                       const POINT* destinationPoint) {
    auto* from = dynamic_cast<RecSurface*>(source);
    auto* to = dynamic_cast<RecSurface*>(destination);
    if (!from || !to) return D3DERR_INVALIDCALL;
    RECT r = sourceRect ? *sourceRect : RECT{0, 0, int32_t(from->mDesc.Width), int32_t(from->mDesc.Height)};
    POINT at = destinationPoint ? *destinationPoint : POINT{0, 0};
    record("UpdateSurface " + from->name + " " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
           std::to_string(r.right) + " " + std::to_string(r.bottom) + " -> " + to->name + " " + std::to_string(at.x) +
           " " + std::to_string(at.y));
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    // Formats must match, the rectangle must be non-empty and the destination must fit wholly
    // inside.
    if (from->mDesc.Format != to->mDesc.Format || w <= 0 || h <= 0 || at.x < 0 || at.y < 0 ||
        at.x + w > int32_t(to->mDesc.Width) || at.y + h > int32_t(to->mDesc.Height))
        return D3DERR_INVALIDCALL;
    D3DLOCKED_RECT in, out;
    RECT target{at.x, at.y, at.x + w, at.y + h};
    mQuiet = true;  // the two locks are the update's own
    from->LockRect(&in, &r, 0);
    to->LockRect(&out, &target, 0);
    mQuiet = false;
    // The formats are equal here, as checked above, and the pitches come from the two locks.
    ConvertPixels(out.pBits, to->mDesc.Format, out.Pitch, in.pBits, from->mDesc.Format, in.Pitch, UINT(w), UINT(h));
    from->UnlockRect();
    to->UnlockRect();
    return D3D_OK;
}

HRESULT RecordingDevice::GetRenderTarget(DWORD index, Surface** surface) {
    *surface = index == 0 ? mRenderTarget : nullptr;
    if (!*surface) return D3DERR_NOTFOUND;
    mRenderTarget->AddRef();
    return D3D_OK;
}

HRESULT RecordingDevice::GetDepthStencilSurface(Surface** surface) {
    *surface = mDepthStencil;
    // Without a depth-stencil format in Options there is no surface to return.
    if (!mDepthStencil) return D3DERR_NOTFOUND;
    mDepthStencil->AddRef();
    return D3D_OK;
}

HRESULT RecordingDevice::BeginScene() {
    record("BeginScene");
    return D3D_OK;
}

HRESULT RecordingDevice::EndScene() {
    record("EndScene");
    return D3D_OK;
}

// Only the cleared parts appear on the line, each with its value; count and the rectangles are not
// recorded.
HRESULT RecordingDevice::Clear(DWORD count, const RECT*, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    std::string what;
    if (flags & D3DCLEAR_TARGET) what += " TARGET=" + Hex(color);
    if (flags & D3DCLEAR_ZBUFFER) what += " ZBUFFER=" + FloatText(z);
    if (flags & D3DCLEAR_STENCIL) what += " STENCIL=" + std::to_string(stencil);
    record("Clear" + what);
    return D3D_OK;
}

HRESULT RecordingDevice::SetViewport(const D3DVIEWPORT9* viewport) {
    // Stored for GetViewport, which returns it unchanged.
    mViewport = *viewport;
    record("SetViewport " + std::to_string(viewport->X) + " " + std::to_string(viewport->Y) + " " +
           std::to_string(viewport->Width) + " " + std::to_string(viewport->Height) + " " + FloatText(viewport->MinZ) +
           " " + FloatText(viewport->MaxZ));
    return D3D_OK;
}

HRESULT RecordingDevice::GetViewport(D3DVIEWPORT9* viewport) {
    *viewport = mViewport;
    return D3D_OK;
}

HRESULT RecordingDevice::SetScissorRect(const RECT* rect) {
    record("SetScissorRect " + std::to_string(rect->left) + " " + std::to_string(rect->top) + " " +
           std::to_string(rect->right) + " " + std::to_string(rect->bottom));
    return D3D_OK;
}

HRESULT RecordingDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    // A state that setRender rejects is refused and not recorded.
    if (!mStates.setRender(state, value)) return D3DERR_INVALIDCALL;
    record(std::string("SetRenderState ") + RenderStateName(state) + " " + std::to_string(value));
    return D3D_OK;
}

HRESULT RecordingDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    return mStates.getRender(state, value) ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT RecordingDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (!mStates.setStage(stage, type, value)) return D3DERR_INVALIDCALL;
    record("SetTextureStageState " + std::to_string(stage) + " " + TextureStageStateName(type) + " " +
           std::to_string(value));
    return D3D_OK;
}

HRESULT RecordingDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    if (!mStates.setSampler(sampler, type, value)) return D3DERR_INVALIDCALL;
    record("SetSamplerState " + std::to_string(sampler) + " " + SamplerStateName(type) + " " + std::to_string(value));
    return D3D_OK;
}

HRESULT RecordingDevice::SetTexture(DWORD stage, BaseTexture* texture) {
    // Eight stages, matching mTextures; the pointer is held without a reference and resourceGone
    // clears it if the texture dies while bound.
    if (stage >= 8) return D3DERR_INVALIDCALL;
    mTextures[stage] = texture;
    record("SetTexture " + std::to_string(stage) + " " + nameOf(texture));
    return D3D_OK;
}

HRESULT RecordingDevice::SetVertexDeclaration(VertexDeclaration* declaration) {
    mDeclaration = declaration;
    record("SetVertexDeclaration " + nameOf(declaration));
    return D3D_OK;
}

HRESULT RecordingDevice::SetVertexShader(VertexShader* shader) {
    mVertexShader = shader;
    record("SetVertexShader " + nameOf(shader));
    return D3D_OK;
}

HRESULT RecordingDevice::SetPixelShader(PixelShader* shader) {
    mPixelShader = shader;
    record("SetPixelShader " + nameOf(shader));
    return D3D_OK;
}

HRESULT RecordingDevice::SetVertexShaderConstantF(UINT start, const float* data, UINT vector4Count) {
    // 256 vertex registers of four floats each, so start 250 with 6 vectors fits and 7 does not.
    if (start + vector4Count > 256) return D3DERR_INVALIDCALL;
    std::memcpy(mVertexConstants[start], data, sizeof(float) * 4 * vector4Count);
    record("SetVertexShaderConstantF " + std::to_string(start) + " " + std::to_string(vector4Count));
    return D3D_OK;
}

HRESULT RecordingDevice::SetPixelShaderConstantF(UINT start, const float* data, UINT vector4Count) {
    // 32 pixel registers, checked the same way.
    if (start + vector4Count > 32) return D3DERR_INVALIDCALL;
    std::memcpy(mPixelConstants[start], data, sizeof(float) * 4 * vector4Count);
    record("SetPixelShaderConstantF " + std::to_string(start) + " " + std::to_string(vector4Count));
    return D3D_OK;
}

HRESULT RecordingDevice::SetStreamSource(UINT stream, VertexBuffer* buffer, UINT offset, UINT stride) {
    // Only stream 0 is kept; its buffer, like textures, is held without a reference.
    if (stream != 0) return D3DERR_INVALIDCALL;
    mStream = buffer;
    mStreamOffset = offset;
    mStreamStride = stride;
    record("SetStreamSource " + nameOf(buffer) + " " + std::to_string(offset) + " " + std::to_string(stride));
    return D3D_OK;
}

HRESULT RecordingDevice::SetStreamSourceFreq(UINT stream, UINT divider) {
    // Recorded only; instancing does not affect the captured draws.
    record("SetStreamSourceFreq " + std::to_string(stream) + " " + std::to_string(divider));
    return D3D_OK;
}

HRESULT RecordingDevice::SetIndices(IndexBuffer* buffer) {
    mIndices = buffer;
    record("SetIndices " + nameOf(buffer));
    return D3D_OK;
}

// The line is recorded before the checks. The copied vertices run from offset plus startVertex
// times stride for VertexCountOf vertices: with offset 0, start 4, stride 16 and 6 vertices, bytes
// 64 to 160 are copied and the buffer must hold 160.
HRESULT RecordingDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    const std::string line = std::string("DrawPrimitive ") + PrimitiveName(type) + " " + std::to_string(startVertex) +
                             " " + std::to_string(primitiveCount);
    record(line);
    auto* stream = dynamic_cast<RecBuffer<VertexBuffer>*>(mStream);
    if (!stream || !mStreamStride) return D3DERR_INVALIDCALL;
    const size_t first = mStreamOffset + size_t(startVertex) * mStreamStride;
    const size_t bytes = size_t(VertexCountOf(type, primitiveCount)) * mStreamStride;
    if (first + bytes > stream->mBytes.size()) return D3DERR_INVALIDCALL;
    Draw draw{line, type, primitiveCount, mStreamStride};
    draw.vertices.assign(stream->mBytes.begin() + first, stream->mBytes.begin() + first + bytes);
    mDraws.push_back(std::move(draw));
    return D3D_OK;
}

// Reads two-byte indices from startIndex. The vertices are gathered per index, so a repeated index
// repeats its vertex bytes; minVertexIndex and numVertices only appear on the line.
HRESULT RecordingDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertexIndex, UINT minVertexIndex,
                                              UINT numVertices, UINT startIndex, UINT primitiveCount) {
    const std::string line = std::string("DrawIndexedPrimitive ") + PrimitiveName(type) + " " +
                             std::to_string(baseVertexIndex) + " " + std::to_string(minVertexIndex) + " " +
                             std::to_string(numVertices) + " " + std::to_string(startIndex) + " " +
                             std::to_string(primitiveCount);
    record(line);
    auto* stream = dynamic_cast<RecBuffer<VertexBuffer>*>(mStream);
    auto* indices = dynamic_cast<RecBuffer<IndexBuffer>*>(mIndices);
    if (!stream || !indices || !mStreamStride) return D3DERR_INVALIDCALL;
    const size_t count = VertexCountOf(type, primitiveCount);
    // The index bytes needed must lie inside the index buffer, or the draw is refused unrecorded
    // in mDraws.
    if ((startIndex + count) * 2 > indices->mBytes.size()) return D3DERR_INVALIDCALL;
    Draw draw{line, type, primitiveCount, mStreamStride};
    draw.baseVertexIndex = baseVertexIndex;
    draw.indices.resize(count);
    std::memcpy(draw.indices.data(), indices->mBytes.data() + size_t(startIndex) * 2, count * 2);
    // The vertices as the indices reach them, in index order.
    for (uint16_t index : draw.indices) {
        // With offset 0, base 10, index 3 and stride 20, the vertex starts at byte 260; one vertex
        // past the end refuses the whole draw.
        const size_t at = mStreamOffset + (size_t(baseVertexIndex) + index) * mStreamStride;
        if (at + mStreamStride > stream->mBytes.size()) return D3DERR_INVALIDCALL;
        draw.vertices.insert(draw.vertices.end(), stream->mBytes.begin() + at, stream->mBytes.begin() + at + mStreamStride);
    }
    mDraws.push_back(std::move(draw));
    return D3D_OK;
}

// Vertices come straight from the caller's memory, which must hold VertexCountOf vertices of the
// given stride; no bound is known here to check.
HRESULT RecordingDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                         UINT stride) {
    const std::string line = std::string("DrawPrimitiveUP ") + PrimitiveName(type) + " " +
                             std::to_string(primitiveCount) + " " + std::to_string(stride);
    record(line);
    Draw draw{line, type, primitiveCount, stride};
    auto* bytes = static_cast<const uint8_t*>(vertices);
    draw.vertices.assign(bytes, bytes + size_t(VertexCountOf(type, primitiveCount)) * stride);
    mDraws.push_back(std::move(draw));
    return D3D_OK;
}

}  // namespace qv::d3d9
