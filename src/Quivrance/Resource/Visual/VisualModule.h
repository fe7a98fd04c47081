#pragma once
// One entry for the resource initialisation: the Lua classes and resource
// types of visuals, animation banks, cameras and post-processing effects.

namespace qv::resource {

// Registers the resource types 3 "Visual" and 17 "AnimationBank".
void registerVisualResourceTypes();
// Registers the Lua classes VisualManager, Visual, Animator,
// AnimationBankManager, CameraManager, Camera and PostFXManager in the
// current globals layer of the main Lua state.
void registerVisualLuaClasses();

}  // namespace qv::resource
