/*
 * Holds one device's render, texture-stage and sampler state tables and starts them at the values
 * a fresh Direct3D 9 device reports. The setters store raw values after checking only the index
 * ranges. Interpreting the values is left to the device that reads the tables.
 */
#include "Platform/D3D9/DeviceStates.h"

namespace qv::d3d9 {

// Any entry not set here stays zero from the member initialisers. For example, alpha blending and
// stencil start off, and the mip LOD bias bits are zero, which is 0.0f.
DeviceStates::DeviceStates() {
    render[D3DRS_ZENABLE] = 1;
    render[D3DRS_FILLMODE] = D3DFILL_SOLID;
    render[D3DRS_ZWRITEENABLE] = 1;
    render[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    render[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    render[D3DRS_CULLMODE] = D3DCULL_CCW;
    render[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    render[D3DRS_STENCILFAIL] = render[D3DRS_STENCILZFAIL] = render[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    render[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    render[D3DRS_STENCILMASK] = render[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
    render[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    render[D3DRS_COLORWRITEENABLE] = 0xF;
    render[D3DRS_BLENDOP] = render[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
    render[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    render[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    for (DWORD i = 0; i < Stages; ++i) {
        DWORD* s = stage[i];
        // Only stage 0 is active at first, modulating the texture colour by the current colour and
        // passing the texture alpha through; stages 1 to 7 are disabled.
        s[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        s[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        s[D3DTSS_COLORARG1] = s[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        s[D3DTSS_COLORARG2] = s[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        s[D3DTSS_COLORARG0] = s[D3DTSS_ALPHAARG0] = s[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        // Stage i reads texture coordinate set i by default.
        s[D3DTSS_TEXCOORDINDEX] = i;
        DWORD* t = sampler[i];
        t[D3DSAMP_ADDRESSU] = t[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        t[D3DSAMP_MAGFILTER] = t[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        t[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    }
}

bool DeviceStates::setRender(D3DRENDERSTATETYPE state, DWORD value) {
    // Only the state number is checked; the value is stored as given.
    if (state >= D3DRS_MAX) return false;
    render[state] = value;
    return true;
}

bool DeviceStates::getRender(D3DRENDERSTATETYPE state, DWORD* value) const {
    if (state >= D3DRS_MAX || !value) return false;
    *value = render[state];
    return true;
}

bool DeviceStates::setStage(DWORD index, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (index >= Stages || type >= D3DTSS_MAX) return false;
    stage[index][type] = value;
    return true;
}

bool DeviceStates::setSampler(DWORD index, D3DSAMPLERSTATETYPE type, DWORD value, bool* changed) {
    if (index >= Stages || type >= D3DSAMP_MAX) return false;
    // Compared before the write, so a caller can skip work when the same value is set again.
    if (changed) *changed = sampler[index][type] != value;
    sampler[index][type] = value;
    return true;
}

}  // namespace qv::d3d9
