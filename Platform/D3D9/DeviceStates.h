#pragma once
// The render, texture-stage and sampler states a device keeps, starting from
// the values a fresh Direct3D 9 device has. The OpenGL device and the
// recording device keep theirs here; each only adds what it does with them.

#include "Platform/D3D9/D3D9Types.h"

namespace qv::d3d9 {

struct DeviceStates {
    static constexpr DWORD Stages = 8;

    DeviceStates();

    // Each setter answers false, and changes nothing, for a state or stage
    // the device does not have; setSampler also tells whether the value changed.
    bool setRender(D3DRENDERSTATETYPE state, DWORD value);
    bool getRender(D3DRENDERSTATETYPE state, DWORD* value) const;
    bool setStage(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
    bool setSampler(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value, bool* changed = nullptr);

    DWORD render[D3DRS_MAX] = {};
    DWORD stage[Stages][D3DTSS_MAX] = {};
    DWORD sampler[Stages][D3DSAMP_MAX] = {};
};

}  // namespace qv::d3d9
