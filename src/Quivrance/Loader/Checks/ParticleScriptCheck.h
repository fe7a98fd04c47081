#pragma once
// OGRE ends the process (an assertion) on some values of particle scripts:
// a negative or NaN particle size or time to live, a particle speed that is
// not finite, inner sizes of ring and hollow-ellipsoid emitters outside 0 to
// 1; it never ends moving the particles of a system whose iteration interval
// is far below a frame's length; and later, while particles move, on any position, direction, force or
// growth that turns into infinities or NaN, when it sizes their bounding box.
// OGRE reads every number of a script as a general-purpose parser does, so
// "nan", "inf", hexadecimal and numbers beyond a float all reach it.
//
// The check runs on every script OGRE compiles, between parsing and
// building (OGRE's script compiler listener, after the conversion to the
// abstract tree): a particle system holding such a value is taken out of
// the tree, so it is never made, with a data error naming the file, the
// line and the value. The rest of the script is built as usual. The same
// check leaves out the materials whose passes the render system cannot
// draw (MaterialScriptCheck.h), and an emitter or affector standing at the
// top of a script, outside any particle system (OGRE's translator reads the
// system it belongs to without looking). ScriptCompilerReport.h installs it.

#include <OgreScriptCompiler.h>

#include <string>

namespace qv::loader {

// "" when OGRE can take `text` as (one of) the values of the particle-system,
// emitter or affector property `property`; else the reason. Numbers are held
// to ±kMaxSceneMagnitude, as in scenes: a force or speed that size keeps
// particles within a float far longer than a game runs.
std::string particleValueProblem(const std::string& property, const std::string& text);

class ParticleScriptCheck : public Ogre::ScriptCompilerListener {
public:
    bool postConversion(Ogre::ScriptCompiler* compiler, const Ogre::AbstractNodeListPtr& nodes) override;
};

}  // namespace qv::loader
