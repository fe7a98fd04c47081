// Constant state of the renderer: the device blend settings of each blend
// mode, and the texture-stage settings that stand in for the pixel programs
// on devices without pixel shaders.
#pragma once

#include "Platform/D3D9/D3D9Types.h"

namespace GD3D9States
{

// Blend settings of a mode, plain and for passes that compose alpha.
struct BlendSetting
{
    qv::d3d9::DWORD Op, Source, Destination;
    qv::d3d9::DWORD CompositeOp, CompositeSource, CompositeDestination, CompositeSourceAlpha,
        CompositeDestinationAlpha;
};
// Modes 15 and above blend like mode 0.
const BlendSetting& Blend(int mode);
// Blend modes the renderer supports (bit n for mode n).
constexpr unsigned SupportedBlendModes = 0x36B;

// One texture-stage setting.
struct StageSetting
{
    qv::d3d9::DWORD Stage;
    qv::d3d9::D3DTEXTURESTAGESTATETYPE Type;
    qv::d3d9::DWORD Value;
};
// The settings of pixel slot 1-14 in pass 0 (the colour) or pass 1 (the
// additive pass for colour-transform add terms); count is 0 for none.
// lastStage is the highest stage the list uses.
struct StageList
{
    const StageSetting* Settings;
    unsigned Count;
    unsigned LastStage;
};
StageList FixedFunctionStages(int slot, int pass);

}  // namespace GD3D9States
