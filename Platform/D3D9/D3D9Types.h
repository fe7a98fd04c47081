/*
 * Declares the scalar types, result codes, enumerations and plain records that the device
 * interface, the state tables and the GL translation use. Enumerators index arrays elsewhere:
 * D3DRS_MAX, D3DTSS_MAX and D3DSAMP_MAX size the per-device state tables in DeviceStates, so their
 * values bound every state stored there. The records carry default member values, so a
 * default-constructed viewport, capability set or presentation record is usable as is. The name
 * functions at the end turn enumerator values back into text.
 */
#pragma once
// Constants and records of the Direct3D 9-shaped device (see D3D9Device.h).
// The numeric values are those the movie renderer's tables are written in
// (render state 152, format 50 for L8, result 0x88760869 for a device that
// waits for its reset, ...); only what the renderer and its tests use is
// declared.

#include <cstdint>

namespace qv::d3d9 {

using HRESULT = int32_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using D3DCOLOR = uint32_t;  // 0xAARRGGBB

// The failure codes are negative once cast to int32_t, because their top bit is set; D3D_OK is
// zero.
constexpr HRESULT D3D_OK = 0;
constexpr HRESULT D3DERR_NOTFOUND = int32_t(0x88760866u);
constexpr HRESULT D3DERR_DEVICELOST = int32_t(0x88760868u);
constexpr HRESULT D3DERR_DEVICENOTRESET = int32_t(0x88760869u);
constexpr HRESULT D3DERR_NOTAVAILABLE = int32_t(0x8876086Au);
constexpr HRESULT D3DERR_INVALIDCALL = int32_t(0x8876086Cu);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = int32_t(0x8876017Cu);
constexpr HRESULT E_FAIL = int32_t(0x80004005u);
// Tests only the sign. For example, D3DERR_INVALIDCALL becomes 0x8876086C as int32_t, which is
// negative and so counts as failed; D3D_OK and any positive code count as success.
inline bool Failed(HRESULT hr) { return hr < 0; }

// Each argument keeps only its low eight bits before it is shifted into place. ColorArgb(255, 16,
// 32, 48) gives 0xFF102030, and a channel of 256 becomes 0.
inline D3DCOLOR ColorArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}

enum D3DFORMAT : uint32_t {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_A8 = 28,
    D3DFMT_A8B8G8R8 = 32,
    D3DFMT_L8 = 50,
    D3DFMT_A8L8 = 51,
    D3DFMT_D16 = 80,
    D3DFMT_D15S1 = 73,
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    D3DFMT_D24X4S4 = 79,
    D3DFMT_D24FS8 = 83,
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
    D3DFMT_DXT1 = 0x31545844,  // 'DXT1'
    D3DFMT_DXT3 = 0x33545844,
    D3DFMT_DXT5 = 0x35545844,
};

enum D3DPOOL : uint32_t { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2 };

enum : DWORD {
    D3DUSAGE_RENDERTARGET = 0x1,
    D3DUSAGE_WRITEONLY = 0x8,
    D3DUSAGE_DYNAMIC = 0x200,
};

// The flags are bits that a lock ORs together. GLBufferStorage::map checks D3DLOCK_DISCARD before
// D3DLOCK_NOOVERWRITE, so when both are given the discard wins.
enum : DWORD {
    D3DLOCK_READONLY = 0x10,
    D3DLOCK_NOOVERWRITE = 0x1000,
    D3DLOCK_DISCARD = 0x2000,
};

// Clear maps each bit to the matching OpenGL buffer bit; bits it does not know are ignored.
enum : DWORD { D3DCLEAR_TARGET = 1, D3DCLEAR_ZBUFFER = 2, D3DCLEAR_STENCIL = 4 };

// PrimitiveMode turns the list, strip and point types into OpenGL modes, and draws any other value
// as a triangle list.
enum D3DPRIMITIVETYPE : uint32_t {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
};

// Values index DeviceStates::render, which has D3DRS_MAX entries. Any state added here must stay
// below D3DRS_MAX, or setRender refuses it.
enum D3DRENDERSTATETYPE : uint32_t {
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_SPECULARENABLE = 29,
    D3DRS_STENCILENABLE = 52,
    D3DRS_STENCILFAIL = 53,
    D3DRS_STENCILZFAIL = 54,
    D3DRS_STENCILPASS = 55,
    D3DRS_STENCILFUNC = 56,
    D3DRS_STENCILREF = 57,
    D3DRS_STENCILMASK = 58,
    D3DRS_STENCILWRITEMASK = 59,
    D3DRS_TEXTUREFACTOR = 60,
    D3DRS_LIGHTING = 137,
    D3DRS_CLIPPLANEENABLE = 152,
    D3DRS_COLORWRITEENABLE = 168,
    D3DRS_BLENDOP = 171,
    D3DRS_SCISSORTESTENABLE = 174,
    D3DRS_SEPARATEALPHABLENDENABLE = 206,
    D3DRS_SRCBLENDALPHA = 207,
    D3DRS_DESTBLENDALPHA = 208,
    D3DRS_BLENDOPALPHA = 209,
    D3DRS_MAX = 210,
};

enum : DWORD { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum : DWORD { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };

// BlendFactor maps these to OpenGL factors, and any value outside the list blends as D3DBLEND_ONE.
enum D3DBLEND : DWORD {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
};

enum D3DBLENDOP : DWORD {
    D3DBLENDOP_ADD = 1,
    D3DBLENDOP_SUBTRACT = 2,
    D3DBLENDOP_REVSUBTRACT = 3,
    D3DBLENDOP_MIN = 4,
    D3DBLENDOP_MAX = 5,
};

enum D3DCMPFUNC : DWORD {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};

// The SAT operations clamp and map to GL_INCR and GL_DECR. INCR and DECR wrap, mapping to
// GL_INCR_WRAP and GL_DECR_WRAP.
enum D3DSTENCILOP : DWORD {
    D3DSTENCILOP_KEEP = 1,
    D3DSTENCILOP_ZERO = 2,
    D3DSTENCILOP_REPLACE = 3,
    D3DSTENCILOP_INCRSAT = 4,
    D3DSTENCILOP_DECRSAT = 5,
    D3DSTENCILOP_INVERT = 6,
    D3DSTENCILOP_INCR = 7,
    D3DSTENCILOP_DECR = 8,
};

// Values index one row of DeviceStates::stage, which is D3DTSS_MAX entries wide.
enum D3DTEXTURESTAGESTATETYPE : uint32_t {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_TEXTURETRANSFORMFLAGS = 24,
    D3DTSS_COLORARG0 = 26,
    D3DTSS_ALPHAARG0 = 27,
    D3DTSS_RESULTARG = 28,
    D3DTSS_MAX = 33,
};

enum D3DTEXTUREOP : DWORD {
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
    D3DTOP_BLENDDIFFUSEALPHA = 12,
    D3DTOP_BLENDTEXTUREALPHA = 13,
    D3DTOP_BLENDFACTORALPHA = 14,
    D3DTOP_BLENDCURRENTALPHA = 16,
    D3DTOP_LERP = 26,
};

// Texture-stage arguments, with the two modifier bits.
enum : DWORD {
    // The low four bits (D3DTA_SELECTMASK) pick the source, and the modifier bits are ORed on top.
    // For example, D3DTA_TEXTURE | D3DTA_COMPLEMENT is 0x12.
    D3DTA_DIFFUSE = 0,
    D3DTA_CURRENT = 1,
    D3DTA_TEXTURE = 2,
    D3DTA_TFACTOR = 3,
    D3DTA_SPECULAR = 4,
    D3DTA_TEMP = 5,
    D3DTA_SELECTMASK = 0xF,
    D3DTA_COMPLEMENT = 0x10,
    D3DTA_ALPHAREPLICATE = 0x20,
};

// Values index one row of DeviceStates::sampler, which is D3DSAMP_MAX entries wide.
enum D3DSAMPLERSTATETYPE : uint32_t {
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
    D3DSAMP_MIPMAPLODBIAS = 8,  // a float's bits
    D3DSAMP_ELEMENTINDEX = 12,
    D3DSAMP_MAX = 14,
};

// applySamplers turns CLAMP into GL_CLAMP_TO_EDGE and MIRROR into GL_MIRRORED_REPEAT; every other
// value repeats.
enum : DWORD { D3DTADDRESS_WRAP = 1, D3DTADDRESS_MIRROR = 2, D3DTADDRESS_CLAMP = 3 };
// applySamplers treats any value of D3DTEXF_LINEAR or above as linear, and D3DTEXF_NONE on the mip
// filter as no mipmapping.
enum : DWORD { D3DTEXF_NONE = 0, D3DTEXF_POINT = 1, D3DTEXF_LINEAR = 2 };

// Vertex declaration element types and usages.
enum : uint8_t {
    // setAttributes handles only these types, apart from UNUSED; an element of any other type is
    // skipped.
    D3DDECLTYPE_FLOAT2 = 1,
    D3DDECLTYPE_FLOAT4 = 3,
    D3DDECLTYPE_D3DCOLOR = 4,
    D3DDECLTYPE_UBYTE4 = 5,
    D3DDECLTYPE_SHORT2 = 6,
    D3DDECLTYPE_UBYTE4N = 8,
    D3DDECLTYPE_UNUSED = 17,
};
enum : uint8_t { D3DDECLUSAGE_POSITION = 0, D3DDECLUSAGE_TEXCOORD = 5, D3DDECLUSAGE_COLOR = 10 };

// Offset counts bytes from the start of a vertex. setAttributes reads only elements with Stream 0,
// and reads Usage and UsageIndex to pick an attribute location.
struct D3DVERTEXELEMENT9 {
    uint16_t Stream;
    uint16_t Offset;
    uint8_t Type;
    uint8_t Method;
    uint8_t Usage;
    uint8_t UsageIndex;
};
// Ends an element list.
constexpr D3DVERTEXELEMENT9 D3DDECL_END = {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};

// Capability bits the renderer reads.
enum : DWORD {
    D3DDTCAPS_UBYTE4 = 0x1,
    D3DDTCAPS_UBYTE4N = 0x2,
    D3DPMISCCAPS_SEPARATEALPHABLEND = 0x20000,
    D3DCAPS2_DYNAMICTEXTURES = 0x20000000,
    D3DSTENCILCAPS_KEEP = 0x1,
    D3DSTENCILCAPS_ZERO = 0x2,
    D3DSTENCILCAPS_REPLACE = 0x4,
    D3DSTENCILCAPS_INCRSAT = 0x8,
    D3DSTENCILCAPS_DECRSAT = 0x10,
    D3DSTENCILCAPS_INVERT = 0x20,
    D3DSTENCILCAPS_INCR = 0x40,
    D3DSTENCILCAPS_DECR = 0x80,
};

// Shader versions: 0xFFFF0000 | major << 8 | minor for pixel shaders,
// 0xFFFE0000 | ... for vertex shaders.
constexpr DWORD PixelShaderVersion(DWORD major, DWORD minor) { return 0xFFFF0000u | (major << 8) | minor; }
// VertexShaderVersion(2, 0) gives 0xFFFE0200, and PixelShaderVersion(2, 0) gives 0xFFFF0200.
constexpr DWORD VertexShaderVersion(DWORD major, DWORD minor) { return 0xFFFE0000u | (major << 8) | minor; }

// Every field starts at zero, so the device reports only the capabilities it sets.
struct D3DCAPS9 {
    DWORD Caps2 = 0;
    DWORD PrimitiveMiscCaps = 0;
    DWORD StencilCaps = 0;
    DWORD DeclTypes = 0;
    DWORD VertexShaderVersion = 0;
    DWORD PixelShaderVersion = 0;
    DWORD MaxTextureWidth = 0;
    DWORD MaxTextureHeight = 0;
    DWORD MaxSimultaneousTextures = 0;
    DWORD MaxTextureBlendStages = 0;
};

// Y counts from the top of the target; applyViewport flips it for OpenGL unless the target is
// top-down. MinZ and MaxZ go to glDepthRange unchanged.
struct D3DVIEWPORT9 {
    DWORD X = 0, Y = 0, Width = 0, Height = 0;
    float MinZ = 0, MaxZ = 1;
};

// Clear and the scissor code treat right and bottom as exclusive: the width is right - left and
// the height is bottom - top.
struct RECT {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct POINT {
    int32_t x = 0, y = 0;
};

// Pitch is the byte distance between rows of the locked area, and pBits points at its first byte.
struct D3DLOCKED_RECT {
    int32_t Pitch = 0;
    void* pBits = nullptr;
};

struct D3DSURFACE_DESC {
    D3DFORMAT Format = D3DFMT_UNKNOWN;
    DWORD Usage = 0;
    D3DPOOL Pool = D3DPOOL_DEFAULT;
    UINT Width = 0, Height = 0;
};

// What a device was made (or reset) for; 56 bytes in the original layout.
struct D3DPRESENT_PARAMETERS {
    // The defaults describe one windowed back buffer with an automatic D24S8 depth-stencil buffer.
    UINT BackBufferWidth = 0;
    UINT BackBufferHeight = 0;
    D3DFORMAT BackBufferFormat = D3DFMT_UNKNOWN;
    UINT BackBufferCount = 1;
    DWORD MultiSampleType = 0;
    DWORD MultiSampleQuality = 0;
    DWORD SwapEffect = 1;
    uint64_t hDeviceWindow = 0;  // the X window of the render target
    int32_t Windowed = 1;
    int32_t EnableAutoDepthStencil = 1;
    D3DFORMAT AutoDepthStencilFormat = D3DFMT_D24S8;
    DWORD Flags = 0;
    UINT FullScreen_RefreshRateInHz = 0;
    UINT PresentationInterval = 0;
};

// Names for messages and recordings ("ALPHABLENDENABLE", "L8", ...).
const char* RenderStateName(D3DRENDERSTATETYPE state);
// Each returns the enumerator's name without its prefix.
const char* TextureStageStateName(D3DTEXTURESTAGESTATETYPE type);
const char* SamplerStateName(D3DSAMPLERSTATETYPE type);
const char* FormatName(D3DFORMAT format);

}  // namespace qv::d3d9
