/*
 * Maps the D3D9-shaped device's render states, texture stage states, sampler states and formats to
 * short text names without their prefixes. Each function is a single switch over the values it
 * knows, and any other value yields "?". The results are string literals, so callers may keep the
 * pointers and never free them.
 */
#include "Platform/D3D9/D3D9Types.h"

namespace qv::d3d9 {

// Only the render states listed here have names, for example D3DRS_ZENABLE gives "ZENABLE".
const char* RenderStateName(D3DRENDERSTATETYPE state) {
    switch (state) {
    case D3DRS_ZENABLE: return "ZENABLE";
    case D3DRS_FILLMODE: return "FILLMODE";
    case D3DRS_ZWRITEENABLE: return "ZWRITEENABLE";
    case D3DRS_ALPHATESTENABLE: return "ALPHATESTENABLE";
    case D3DRS_SRCBLEND: return "SRCBLEND";
    case D3DRS_DESTBLEND: return "DESTBLEND";
    case D3DRS_CULLMODE: return "CULLMODE";
    case D3DRS_ZFUNC: return "ZFUNC";
    case D3DRS_ALPHABLENDENABLE: return "ALPHABLENDENABLE";
    case D3DRS_FOGENABLE: return "FOGENABLE";
    case D3DRS_SPECULARENABLE: return "SPECULARENABLE";
    case D3DRS_STENCILENABLE: return "STENCILENABLE";
    case D3DRS_STENCILFAIL: return "STENCILFAIL";
    case D3DRS_STENCILZFAIL: return "STENCILZFAIL";
    case D3DRS_STENCILPASS: return "STENCILPASS";
    case D3DRS_STENCILFUNC: return "STENCILFUNC";
    case D3DRS_STENCILREF: return "STENCILREF";
    case D3DRS_STENCILMASK: return "STENCILMASK";
    case D3DRS_STENCILWRITEMASK: return "STENCILWRITEMASK";
    case D3DRS_TEXTUREFACTOR: return "TEXTUREFACTOR";
    case D3DRS_LIGHTING: return "LIGHTING";
    case D3DRS_CLIPPLANEENABLE: return "CLIPPLANEENABLE";
    case D3DRS_COLORWRITEENABLE: return "COLORWRITEENABLE";
    case D3DRS_BLENDOP: return "BLENDOP";
    case D3DRS_SCISSORTESTENABLE: return "SCISSORTESTENABLE";
    case D3DRS_SEPARATEALPHABLENDENABLE: return "SEPARATEALPHABLENDENABLE";
    case D3DRS_SRCBLENDALPHA: return "SRCBLENDALPHA";
    case D3DRS_DESTBLENDALPHA: return "DESTBLENDALPHA";
    case D3DRS_BLENDOPALPHA: return "BLENDOPALPHA";
    // A render state outside the list, including any value the device does not use, gives "?"
    // rather than failing.
    default: return "?";
    }
}

// Stage states are named by the same rule, with the D3DTSS_ prefix dropped.
const char* TextureStageStateName(D3DTEXTURESTAGESTATETYPE type) {
    switch (type) {
    case D3DTSS_COLOROP: return "COLOROP";
    case D3DTSS_COLORARG1: return "COLORARG1";
    case D3DTSS_COLORARG2: return "COLORARG2";
    case D3DTSS_ALPHAOP: return "ALPHAOP";
    case D3DTSS_ALPHAARG1: return "ALPHAARG1";
    case D3DTSS_ALPHAARG2: return "ALPHAARG2";
    case D3DTSS_TEXCOORDINDEX: return "TEXCOORDINDEX";
    case D3DTSS_TEXTURETRANSFORMFLAGS: return "TEXTURETRANSFORMFLAGS";
    case D3DTSS_COLORARG0: return "COLORARG0";
    case D3DTSS_ALPHAARG0: return "ALPHAARG0";
    case D3DTSS_RESULTARG: return "RESULTARG";
    // An unlisted texture stage state gives "?".
    default: return "?";
    }
}

// Sampler states are named by the same rule, with the D3DSAMP_ prefix dropped.
const char* SamplerStateName(D3DSAMPLERSTATETYPE type) {
    switch (type) {
    case D3DSAMP_ADDRESSU: return "ADDRESSU";
    case D3DSAMP_ADDRESSV: return "ADDRESSV";
    case D3DSAMP_MAGFILTER: return "MAGFILTER";
    case D3DSAMP_MINFILTER: return "MINFILTER";
    case D3DSAMP_MIPFILTER: return "MIPFILTER";
    case D3DSAMP_MIPMAPLODBIAS: return "MIPMAPLODBIAS";
    case D3DSAMP_ELEMENTINDEX: return "ELEMENTINDEX";
    // An unlisted sampler state gives "?".
    default: return "?";
    }
}

// Unlike the other functions, this switch has no default case; an unlisted format leaves the
// switch and reaches the "?" after it, so the result is the same.
const char* FormatName(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_UNKNOWN: return "UNKNOWN";
    case D3DFMT_A8R8G8B8: return "A8R8G8B8";
    case D3DFMT_X8R8G8B8: return "X8R8G8B8";
    case D3DFMT_A4R4G4B4: return "A4R4G4B4";
    case D3DFMT_A8: return "A8";
    case D3DFMT_A8B8G8R8: return "A8B8G8R8";
    case D3DFMT_L8: return "L8";
    case D3DFMT_A8L8: return "A8L8";
    // Depth-stencil and index formats have names here even though BytesPerPixelOrBlock gives them
    // size 0, so pixels in them cannot be converted.
    case D3DFMT_D16: return "D16";
    case D3DFMT_D15S1: return "D15S1";
    case D3DFMT_D24S8: return "D24S8";
    case D3DFMT_D24X8: return "D24X8";
    case D3DFMT_D24X4S4: return "D24X4S4";
    case D3DFMT_D24FS8: return "D24FS8";
    case D3DFMT_INDEX16: return "INDEX16";
    case D3DFMT_INDEX32: return "INDEX32";
    // The three block formats named here are the only ones IsCompressedFormat accepts.
    case D3DFMT_DXT1: return "DXT1";
    case D3DFMT_DXT3: return "DXT3";
    case D3DFMT_DXT5: return "DXT5";
    }
    // Reached by every format not listed in the switch above.
    return "?";
}

}  // namespace qv::d3d9
