#pragma once
// Values of OGRE scripts that OGRE ends the process on (its asserts, kept
// in the installed libraries) or that make it allocate without bound:
// - an overlay's zorder past 650 (-1 reads as 4294967295): the assert of
//   Overlay::setZOrder; the zorder is left out (the overlay keeps OGRE's 100);
// - a compositor pass's input of a texture unit past 15: the assert of
//   CompositionPass::setInput; the input is left out;
// - a shared_params array size: OGRE makes room for the whole array
//   (float4 [100000000] takes 3 GB, a negative size throws out of the
//   resource set-up); the parameters of one script hold at most
//   kMaxSharedParamNumbers numbers together, a parameter past that (or
//   of a negative size) is left out;
// - an anim_texture of more than kMaxAnimationFrames frames ("t.png
//   100000000 1" makes a name and a texture slot for each frame; -1 reads
//   as 4294967295): left out;
// - a compositor texture wider or higher than kMaxCompositorTextureSide
//   pixels, or scaled from its target by a factor not above 0 or past
//   kMaxCompositorTextureScale: the compositor is not made;
// - a font whose texture would pass kMaxFontTexels (its glyphs, the
//   square of its size in pixels with the spacing between glyphs: size
//   1000 takes a gigabyte, code_points 33-70000 half of one, and a range up
//   to 4294967295 never ends): the font is not made.
// - a program parameter (param_named, param_indexed) of a type giving
//   more numbers than kMaxSharedParamNumbers, or fewer than none ("float16"
//   gives sixteen: OGRE makes room for them all), or more than the program
//   holds from that parameter on (the assert of _writeRawConstants); one
//   set by index on a program that takes them by name alone (glsl: the
//   asserts of GpuProgramParameters::setConstant): left out.
// Each is one data error naming the file and the line; what OGRE cannot
// read at all it says itself. Checked on every script OGRE compiles, once
// inheritance and variables are resolved (ScriptCompilerReport.h).

#include <OgreGpuProgramParams.h>
#include <OgreScriptCompiler.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "Quivrance/Loader/Checks/ReferredProgramLayouts.h"

namespace qv::loader {

constexpr std::uint32_t kMaxOverlayZOrder = 650;
constexpr std::uint32_t kCompositionInputUnits = 16;  // OGRE_MAX_TEXTURE_LAYERS
constexpr std::size_t kMaxSharedParamNumbers = 65536;
constexpr std::uint32_t kMaxAnimationFrames = 1024;
constexpr std::uint32_t kMaxCompositorTextureSide = 16384;
constexpr float kMaxCompositorTextureScale = 16;
constexpr std::uint64_t kMaxFontTexels = 4096 * 4096;

// Takes the values past these limits out of `nodes` (or the objects that
// hold them), each with a data error.
void leaveOutValuesPastOgresLimits(const Ogre::AbstractNodeListPtr& nodes);

// The parameters a material about to be built sets on the programs its
// passes refer to, found in the script's resource group: a program
// defined earlier in the same script is made by then, laid out as the
// passes get it (ReferredProgramLayouts.h). Other objects are left as they
// are.
void leaveOutProgramParametersOgreCannotSet(Ogre::ObjectAbstractNode& material, const std::string& group,
                                            ReferredProgramLayouts& layouts);

// The default parameters of `program` (its default_params object), checked
// against the parameters OGRE made for them (ProgramDefaultsBuild.h).
void leaveOutDefaultParametersOgreCannotSet(const Ogre::ObjectAbstractNode& program,
                                            Ogre::ObjectAbstractNode& defaultParams,
                                            const Ogre::GpuProgramParameters& parameters);

}  // namespace qv::loader
