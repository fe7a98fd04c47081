// The GL device: creation, capabilities, loss, resources and the Direct3D 9
// state it keeps.
#include "Platform/D3D9/GLDeviceImpl.h"

#include "Platform/D3D9/D3D9Formats.h"
#include "Platform/D3D9/D3D9Shader.h"
#include "Platform/DeviceEvents.h"

#include <algorithm>
#include <cstring>

namespace qv::d3d9 {

namespace {

// Reports the adapter description as the context's renderer string with an "OpenGL: " prefix; the
// string is fixed at construction.
class GLDirect3D : public Direct3D {
public:
    explicit GLDirect3D(std::string renderer) : mRenderer(std::move(renderer)) {}
    std::string GetAdapterDescription() const override { return "OpenGL: " + mRenderer; }

private:
    std::string mRenderer;
};

}  // namespace

// Queries the current GL context once and refuses to build a device when any required feature is
// missing. On failure it returns nullptr and writes the reason into why, but only if why is
// non-null.
GLDevice* GLDevice::Create(const Options& options, std::string* why) {
    const GLContextInfo info = GLContextInfo::Query();
    const std::string missing = info.missing();
    if (!missing.empty()) {
        if (why) *why = missing;
        return nullptr;
    }
    // With noUbyte4n set, GetDeviceCaps stops offering UBYTE4N, so the device relies on the
    // context's BGRA vertex colour support and cannot be created without it.
    if (options.noUbyte4n && !info.bgraVertexColors) {
        if (why) *why = "the context cannot read colours in the other byte order";
        return nullptr;
    }
    return new GLDeviceImpl(options, info);
}

GLDeviceImpl::GLDeviceImpl(const Options& options, const GLContextInfo& info) : mOptions(options), mInfo(info) {
    mDirect3D = new GLDirect3D(info.renderer);
    // Every sampler starts out marked changed, so each sampler's full state is applied the first
    // time it is used rather than only what later Set calls touch.
    for (bool& dirty : mSamplersDirty) dirty = true;
    mViewport.Width = options.targetWidth;
    mViewport.Height = options.targetHeight;
    // The viewport and scissor start out covering the whole target, as a freshly created Direct3D
    // device's would.
    mScissorRect = RECT{0, 0, int32_t(options.targetWidth), int32_t(options.targetHeight)};

    glGenVertexArrays(1, &mVertexArray);
    // Eight sampler objects, one per texture stage, matching the eight stages that SetTexture
    // accepts and GetDeviceCaps reports.
    glGenSamplers(8, mSamplers);
    // The handler captures this, so the destructor removes it before the device goes away; without
    // followDeviceEvents, loss is driven only by direct calls.
    if (options.followDeviceEvents)
        mEventHandler = platform::addDeviceEventHandler([this](const std::string& event) {
            // Only these two event names are acted on; any other event is ignored.
            if (event == "DeviceLost") LoseDevice();
            else if (event == "DeviceRestored") EndLoss();
        });
}

// Each registered resource and shader has its device pointer cleared, so objects that outlive the
// device no longer reach back into it; program entries with a zero name were never linked and are
// skipped.
GLDeviceImpl::~GLDeviceImpl() {
    if (mEventHandler) platform::removeDeviceEventHandler(mEventHandler);
    for (GLResource* resource : mResources) {
        resource->releaseGL();
        resource->device = nullptr;
    }
    for (GLShader* shader : mShaders) shader->device = nullptr;
    for (auto& entry : mPrograms)
        if (entry.second.name) glDeleteProgram(entry.second.name);
    glDeleteVertexArrays(1, &mVertexArray);
    glDeleteSamplers(8, mSamplers);
    mDirect3D->Release();
}

// Besides dropping the resource from the registry, this clears every bound slot that still points
// at it. The comparison goes through the same base-class path that produced asUnknown, so the
// pointer adjustments of the multiple bases line up.
void GLDeviceImpl::unregisterResource(GLResource* resource, Unknown* asUnknown) {
    mResources.erase(resource);
    for (GLTexture*& t : mTextures)
        if (static_cast<Unknown*>(static_cast<Texture*>(t)) == asUnknown) t = nullptr;
    if (mStream && static_cast<Unknown*>(static_cast<VertexBuffer*>(mStream)) == asUnknown) mStream = nullptr;
    if (mIndices && static_cast<Unknown*>(static_cast<IndexBuffer*>(mIndices)) == asUnknown) mIndices = nullptr;
}

// Adds a reference that the caller must release, as with any Direct3D getter.
HRESULT GLDeviceImpl::GetDirect3D(Direct3D** direct3d) {
    mDirect3D->AddRef();
    *direct3d = mDirect3D;
    return D3D_OK;
}

// Caps start from a value-initialised struct, so anything not set below reads as zero or
// unsupported.
HRESULT GLDeviceImpl::GetDeviceCaps(D3DCAPS9* caps) {
    *caps = D3DCAPS9();
    caps->Caps2 = D3DCAPS2_DYNAMICTEXTURES;
    if (!mOptions.noSeparateAlphaBlend) caps->PrimitiveMiscCaps = D3DPMISCCAPS_SEPARATEALPHABLEND;
    caps->StencilCaps = D3DSTENCILCAPS_KEEP | D3DSTENCILCAPS_ZERO | D3DSTENCILCAPS_REPLACE | D3DSTENCILCAPS_INCRSAT |
                        D3DSTENCILCAPS_DECRSAT | D3DSTENCILCAPS_INVERT | D3DSTENCILCAPS_INCR | D3DSTENCILCAPS_DECR;
    caps->DeclTypes = D3DDTCAPS_UBYTE4 | (mOptions.noUbyte4n ? 0 : D3DDTCAPS_UBYTE4N);
    caps->VertexShaderVersion = VertexShaderVersion(2, 0);
    // Pixel shader version 0.0 when noPixelShaders is set matches CreatePixelShader refusing every
    // pixel shader in that mode.
    caps->PixelShaderVersion = mOptions.noPixelShaders ? PixelShaderVersion(0, 0) : PixelShaderVersion(2, 0);
    DWORD maxSize = DWORD(mInfo.maxTextureSize);
    // A zero option means no extra limit. With a context limit of 16384 and an option of 4096 the
    // answer is 4096; with option 0 it stays 16384.
    if (mOptions.maxTextureSize && mOptions.maxTextureSize < maxSize) maxSize = mOptions.maxTextureSize;
    caps->MaxTextureWidth = caps->MaxTextureHeight = maxSize;
    caps->MaxSimultaneousTextures = caps->MaxTextureBlendStages = 8;
    return D3D_OK;
}

// ---- loss ----------------------------------------------------------------------------

void GLDeviceImpl::LoseDevice() {
    // Loss is entered only from the working or not-reset levels, so a repeated DeviceLost while
    // already lost does nothing. Only default-pool resources give up their GL objects and are
    // marked lost; other pools keep theirs.
    if (mLevel != D3D_OK && mLevel != D3DERR_DEVICENOTRESET) return;
    mLevel = D3DERR_DEVICELOST;
    for (GLResource* resource : mResources) {
        if (resource->pool != D3DPOOL_DEFAULT) continue;
        resource->releaseGL();
        resource->lost = true;
    }
}

void GLDeviceImpl::EndLoss() {
    // Restoration alone does not make the device usable: the level only moves to not-reset, and
    // Reset is still required.
    if (mLevel == D3DERR_DEVICELOST) mLevel = D3DERR_DEVICENOTRESET;
}

HRESULT GLDeviceImpl::Reset(D3DPRESENT_PARAMETERS* parameters) {
    // Reset is refused while the loss has not ended. A lost resource leaves mResources only
    // through unregisterResource, so one still present means the caller kept it alive.
    if (mLevel == D3DERR_DEVICELOST) return D3DERR_DEVICELOST;
    // As on the original device: every default-pool resource made before the
    // loss must have been released first.
    for (GLResource* resource : mResources)
        if (resource->lost) {
            noteError("Reset refused: resources of the lost device are still alive");
            return D3DERR_INVALIDCALL;
        }
    // The target is resized only when both back buffer sizes are non-zero; the row order option is
    // carried over unchanged.
    if (parameters && parameters->BackBufferWidth && parameters->BackBufferHeight)
        SetTarget(parameters->BackBufferWidth, parameters->BackBufferHeight, mOptions.topDownTarget);
    mLevel = D3D_OK;
    return D3D_OK;
}

void GLDeviceImpl::SetTarget(UINT width, UINT height, bool topDown) {
    mOptions.targetWidth = width;
    mOptions.targetHeight = height;
    mOptions.topDownTarget = topDown;
    // Changing the target size or row order marks the applied-state cache invalid, so it is not
    // trusted afterwards.
    mApplied.valid = false;
}

// ---- host state ----------------------------------------------------------------------

void GLDeviceImpl::SaveHostState() {
    // The host may have changed any GL binding since the last pass, so both the applied-state
    // cache and the cached depth-stencil answer are thrown away on entry as well as on exit.
    mHost.capture();
    mInsideHostBracket = true;
    mApplied = AppliedState();
    mDepthStencil = DepthStencilAnswer();
}

void GLDeviceImpl::RestoreHostState() {
    // A restore without a matching save does nothing, so host state is never restored from a
    // capture that was not taken.
    if (!mInsideHostBracket) return;
    mHost.restore();
    mInsideHostBracket = false;
    mApplied = AppliedState();
    mDepthStencil = DepthStencilAnswer();
}

// ---- resources -----------------------------------------------------------------------

HRESULT GLDeviceImpl::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    Texture** texture) {
    *texture = nullptr;
    // During a loss only default-pool textures are refused; managed and system-memory textures can
    // still be made.
    if (!operational() && pool == D3DPOOL_DEFAULT) return D3DERR_DEVICELOST;
    D3DCAPS9 caps;
    // The size limits come from GetDeviceCaps, so the maxTextureSize option applies here too.
    GetDeviceCaps(&caps);
    const GLFormat gl = GLFormatOf(format);
    if (!gl.known() || (gl.compressed && !mInfo.s3tc) || mOptions.refusedTextureFormats.count(format) || !width ||
        !height || width > caps.MaxTextureWidth || height > caps.MaxTextureHeight)
        return D3DERR_NOTAVAILABLE;
    UINT full = 1;
    // Counts the levels of a full mip chain from the larger side. For 300x100 the sizes run 300,
    // 150, 75, 37, 18, 9, 4, 2, 1, giving 9. A request of 0 takes the full chain, and larger
    // requests are clamped to it.
    for (UINT size = std::max(width, height); size > 1; size >>= 1) ++full;
    levels = levels == 0 ? full : std::min(levels, full);
    auto* made = new GLTexture(this, width, height, levels, usage, format, pool);
    // If the GL objects cannot be made, the half-built texture is released and the caller gets
    // nullptr with out-of-memory.
    if (!made->createGL()) {
        made->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *texture = made;
    return D3D_OK;
}

Texture* GLDeviceImpl::WrapTexture(unsigned glTexture, UINT width, UINT height) {
    return new GLTexture(this, GLuint(glTexture), width, height);
}

// Only wrapped textures can be re-pointed; a null or device-created texture is ignored. Because
// the GL name changes underneath any stage it is bound to, the cached binding of every stage is
// set to ~0u.
void GLDeviceImpl::SetWrappedTexture(Texture* wrapped, unsigned glTexture, UINT width, UINT height) {
    auto* texture = static_cast<GLTexture*>(wrapped);
    if (!texture || !texture->wrapped) return;
    texture->name = GLuint(glTexture);
    texture->width = width;
    texture->height = height;
    for (GLuint& bound : mApplied.textures) bound = ~0u;
}

HRESULT GLDeviceImpl::CreateVertexBuffer(UINT length, DWORD usage, D3DPOOL pool, VertexBuffer** buffer) {
    *buffer = nullptr;
    // Unlike textures, buffers are refused during a loss whatever their pool.
    if (!operational()) return D3DERR_DEVICELOST;
    if (!length) return D3DERR_INVALIDCALL;
    auto* made = new GLVertexBuffer(this, length, usage, pool);
    if (!made->createGL(persistentBuffers())) {
        made->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *buffer = made;
    return D3D_OK;
}

HRESULT GLDeviceImpl::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                        IndexBuffer** buffer) {
    *buffer = nullptr;
    if (!operational()) return D3DERR_DEVICELOST;
    // Only 16- and 32-bit index formats are accepted.
    if (!length || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) return D3DERR_INVALIDCALL;
    auto* made = new GLIndexBuffer(this, length, usage, pool, format);
    if (!made->createGL(persistentBuffers())) {
        made->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *buffer = made;
    return D3D_OK;
}

HRESULT GLDeviceImpl::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, VertexDeclaration** declaration) {
    auto* made = new GLVertexDeclaration();
    // Copies elements up to the end marker whose Stream is 0xFF, without the marker itself; a null
    // array gives an empty declaration.
    for (const D3DVERTEXELEMENT9* e = elements; e && e->Stream != 0xFF; ++e) made->elements.push_back(*e);
    *declaration = made;
    return D3D_OK;
}

HRESULT GLDeviceImpl::CreateVertexShader(const ShaderCode* code, VertexShader** shader) {
    *shader = nullptr;
    if (!code || code->stage() != ShaderStage::Vertex) return D3DERR_INVALIDCALL;
    // The program's main becomes a function; the device's main adds the
    // shift to Direct3D's pixel centres and the target's row order.
    std::string text = code->text();
    const size_t entry = text.find("void main()");
    if (entry == std::string::npos) return D3DERR_INVALIDCALL;
    // Only the first "void main()" is renamed; 11 is the length of that text. The appended main
    // multiplies the offsets by w so that, after the perspective divide, they are constant shifts.
    // With x offset 0.01 and w 2, x grows by 0.02 and lands 0.01 further right; a z of -1 flips
    // the rows.
    text.replace(entry, 11, "void qv_program_main()");
    text += "uniform vec4 qv_positionFixup;\n"
            "void main()\n{\n"
            "    qv_program_main();\n"
            "    gl_Position.x += qv_positionFixup.x * gl_Position.w;\n"
            "    gl_Position.y = (gl_Position.y + qv_positionFixup.y * gl_Position.w) * qv_positionFixup.z;\n"
            "}\n";
    auto* made = new GLVertexShader();
    made->source = std::move(text);
    made->device = this;
    registerShader(made);
    // Varyings are detected in the text as given, and only when declared with exactly these types
    // and names.
    const std::string& original = code->text();
    if (original.find("varying vec4 v_color0") != std::string::npos) made->varyings |= Varying_Color0;
    if (original.find("varying vec4 v_color1") != std::string::npos) made->varyings |= Varying_Color1;
    if (original.find("varying vec2 v_texcoord0") != std::string::npos) made->varyings |= Varying_Texcoord0;
    if (original.find("varying vec2 v_texcoord1") != std::string::npos) made->varyings |= Varying_Texcoord1;
    *shader = made;
    return D3D_OK;
}

HRESULT GLDeviceImpl::CreatePixelShader(const ShaderCode* code, PixelShader** shader) {
    *shader = nullptr;
    // Refused while noPixelShaders is set, in line with the reported version 0.0. Pixel shader
    // text is kept unchanged.
    if (!code || code->stage() != ShaderStage::Pixel || mOptions.noPixelShaders) return D3DERR_INVALIDCALL;
    auto* made = new GLPixelShader();
    made->source = code->text();
    made->device = this;
    registerShader(made);
    *shader = made;
    return D3D_OK;
}

HRESULT GLDeviceImpl::UpdateSurface(Surface* source, const RECT* sourceRect, Surface* destination,
                                    const POINT* destinationPoint) {
    auto* from = dynamic_cast<GLSurface*>(source);
    auto* to = dynamic_cast<GLSurface*>(destination);
    // The copy must go from a system-memory texture into a non-system one of the same format.
    if (!from || !to || !from->texture || !to->texture || from->texture->pool != D3DPOOL_SYSTEMMEM ||
        to->texture->pool == D3DPOOL_SYSTEMMEM || from->texture->format != to->texture->format)
        return D3DERR_INVALIDCALL;
    GLTexture* target = to->texture;
    // A destination that lost its GL objects, or never had a name, reports loss instead of
    // uploading.
    if (target->lost || !target->name) return D3DERR_DEVICELOST;
    // Without a rectangle or point, the whole source level is copied to the destination's top-left
    // corner.
    const RECT r = sourceRect ? *sourceRect
                              : RECT{0, 0, int32_t(from->texture->levelWidth(from->level)),
                                     int32_t(from->texture->levelHeight(from->level))};
    const POINT at = destinationPoint ? *destinationPoint : POINT{0, 0};
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0 || r.left < 0 || r.top < 0 || r.right > int32_t(from->texture->levelWidth(from->level)) ||
        r.bottom > int32_t(from->texture->levelHeight(from->level)) || at.x < 0 || at.y < 0 ||
        at.x + w > int32_t(target->levelWidth(to->level)) || at.y + h > int32_t(target->levelHeight(to->level)))
        return D3DERR_INVALIDCALL;
    UINT pitch = 0;
    const uint8_t* pixels = from->texture->memory(from->level, &pitch);
    // For block-compressed formats, pitch counts rows of 4x4 blocks, so offsets are divided by 4.
    // With top 8 and left 12 the start is two block rows down and three blocks across, each block
    // BytesPerPixelOrBlock bytes.
    const bool blocks = IsCompressedFormat(target->format);
    const uint8_t* first = pixels + size_t(blocks ? r.top / 4 : r.top) * pitch +
                           size_t(blocks ? r.left / 4 : r.left) * BytesPerPixelOrBlock(target->format);
    target->upload(to->level, RECT{at.x, at.y, at.x + w, at.y + h}, first, pitch);
    return D3D_OK;
}

HRESULT GLDeviceImpl::GetRenderTarget(DWORD index, Surface** surface) {
    *surface = nullptr;
    // Only render target 0 exists. Each call makes a new X8R8G8B8 surface object describing the
    // current target size.
    if (index != 0) return D3DERR_NOTFOUND;
    D3DSURFACE_DESC desc;
    desc.Format = D3DFMT_X8R8G8B8;
    desc.Usage = D3DUSAGE_RENDERTARGET;
    desc.Width = mOptions.targetWidth;
    desc.Height = mOptions.targetHeight;
    *surface = new GLSurface(desc);
    return D3D_OK;
}

HRESULT GLDeviceImpl::GetDepthStencilSurface(Surface** surface) {
    *surface = nullptr;
    // Within a pass the host binds no other framebuffer: its buffers are
    // asked once (a query waits for a driver that works on a thread).
    if (!mInsideHostBracket || !mDepthStencil.known) {
        mDepthStencil.format = queryDepthStencilFormat();
        mDepthStencil.known = mInsideHostBracket;
    }
    if (mDepthStencil.format == D3DFMT_UNKNOWN) return D3DERR_NOTFOUND;
    D3DSURFACE_DESC desc;
    desc.Format = mDepthStencil.format;
    desc.Width = mOptions.targetWidth;
    desc.Height = mOptions.targetHeight;
    *surface = new GLSurface(desc);
    return D3D_OK;
}

D3DFORMAT GLDeviceImpl::queryDepthStencilFormat() {
    // The buffers of whatever framebuffer is bound now.
    GLint framebuffer = 0, depthBits = 0, stencilBits = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    // The default framebuffer (binding 0) names its buffers GL_DEPTH and GL_STENCIL, while
    // framebuffer objects use attachment points.
    const GLenum depth = framebuffer ? GL_DEPTH_ATTACHMENT : GL_DEPTH;
    const GLenum stencil = framebuffer ? GL_STENCIL_ATTACHMENT : GL_STENCIL;
    GLint type = GL_NONE;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, depth, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    // Sizes are read only when something is attached, so a missing buffer leaves its bit count at
    // 0.
    if (type != GL_NONE)
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, depth, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE,
                                              &depthBits);
    type = GL_NONE;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, stencil, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type != GL_NONE)
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, stencil, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE,
                                              &stencilBits);
    // Drains every pending GL error so the queries above leave no error flags behind for later
    // checks.
    while (glGetError() != GL_NO_ERROR) {
    }
    if (!depthBits && !stencilBits) return D3DFMT_UNKNOWN;
    // Any stencil of 8 bits or more gives D24S8, and smaller non-zero stencil gives D15S1. Without
    // stencil, 24 depth bits or more give D24X8, otherwise D16; for example 24/8 gives D24S8 and
    // 16/0 gives D16.
    return stencilBits >= 8 ? D3DFMT_D24S8 : stencilBits ? D3DFMT_D15S1 : depthBits >= 24 ? D3DFMT_D24X8 : D3DFMT_D16;
}

// ---- state ---------------------------------------------------------------------------

HRESULT GLDeviceImpl::SetViewport(const D3DVIEWPORT9* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    // The viewport is only stored here; nothing is sent to GL by this call.
    mViewport = *viewport;
    return D3D_OK;
}

HRESULT GLDeviceImpl::GetViewport(D3DVIEWPORT9* viewport) {
    *viewport = mViewport;
    return D3D_OK;
}

HRESULT GLDeviceImpl::SetScissorRect(const RECT* rect) {
    if (!rect) return D3DERR_INVALIDCALL;
    mScissorRect = *rect;
    return D3D_OK;
}

HRESULT GLDeviceImpl::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    // A state that mStates does not accept gives invalid call.
    return mStates.setRender(state, value) ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT GLDeviceImpl::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    return mStates.getRender(state, value) ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT GLDeviceImpl::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    // The version is bumped only for an in-range stage and type whose value really changes, and is
    // checked before setStage overwrites the old value.
    if (stage < DeviceStates::Stages && type < D3DTSS_MAX && mStates.stage[stage][type] != value) ++mStagesVersion;
    return mStates.setStage(stage, type, value) ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT GLDeviceImpl::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    bool changed = false;
    if (!mStates.setSampler(sampler, type, value, &changed)) return D3DERR_INVALIDCALL;
    // A sampler is marked dirty only when setSampler reports a real change.
    if (changed) mSamplersDirty[sampler] = true;
    return D3D_OK;
}

HRESULT GLDeviceImpl::SetTexture(DWORD stage, BaseTexture* texture) {
    if (stage >= 8) return D3DERR_INVALIDCALL;
    // Null clears the stage. No reference is taken here; unregisterResource clears the slot when
    // the texture goes away.
    mTextures[stage] = static_cast<GLTexture*>(static_cast<Texture*>(texture));
    return D3D_OK;
}

HRESULT GLDeviceImpl::SetVertexDeclaration(VertexDeclaration* declaration) {
    mDeclaration = static_cast<GLVertexDeclaration*>(declaration);
    return D3D_OK;
}

HRESULT GLDeviceImpl::SetVertexShader(VertexShader* shader) {
    mVertexShader = static_cast<GLVertexShader*>(shader);
    return D3D_OK;
}

HRESULT GLDeviceImpl::SetPixelShader(PixelShader* shader) {
    mPixelShader = static_cast<GLPixelShader*>(shader);
    return D3D_OK;
}

HRESULT GLDeviceImpl::SetVertexShaderConstantF(UINT start, const float* data, UINT count) {
    // Registers past c7 are ignored yet still succeed. With start 6 and count 4, only two
    // registers are compared and copied.
    if (start >= 8) return D3D_OK;  // the programs read c0-c7 only
    count = std::min<UINT>(count, 8 - start);
    const size_t bytes = sizeof(float) * 4 * count;
    // Identical data leaves the version unchanged, so repeated uploads of the same constants cost
    // nothing further.
    if (std::memcmp(mVertexConstants[start], data, bytes) == 0) return D3D_OK;
    std::memcpy(mVertexConstants[start], data, bytes);
    ++mVertexConstantsVersion;
    return D3D_OK;
}

HRESULT GLDeviceImpl::SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
    // Same rules as the vertex constants, limited to c0-c3. With start 2 and count 5, two
    // registers are taken.
    if (start >= 4) return D3D_OK;  // c0-c3 only
    count = std::min<UINT>(count, 4 - start);
    const size_t bytes = sizeof(float) * 4 * count;
    if (std::memcmp(mPixelConstants[start], data, bytes) == 0) return D3D_OK;
    std::memcpy(mPixelConstants[start], data, bytes);
    ++mPixelConstantsVersion;
    return D3D_OK;
}

HRESULT GLDeviceImpl::SetStreamSource(UINT stream, VertexBuffer* buffer, UINT offset, UINT stride) {
    // Only stream 0 is supported; offset and stride are stored as given.
    if (stream != 0) return D3DERR_INVALIDCALL;
    mStream = static_cast<GLVertexBuffer*>(buffer);
    mStreamOffset = offset;
    mStreamStride = stride;
    return D3D_OK;
}

HRESULT GLDeviceImpl::SetIndices(IndexBuffer* buffer) {
    // Stored without a reference; unregisterResource clears it when the buffer is destroyed.
    mIndices = static_cast<GLIndexBuffer*>(buffer);
    return D3D_OK;
}

}  // namespace qv::d3d9
