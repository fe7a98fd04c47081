#include "Quivrance/Loader/Checks/ParticleScriptCheck.h"

#include <OgreMovableObject.h>  // before the manager, whose header needs it
#include <OgreParticleSystemManager.h>
#include <OgreScriptCompiler.h>

#include <cmath>
#include <cstdlib>
#include <set>

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/MaterialScriptCheck.h"
#include "Quivrance/Loader/SceneValues.h"
#include "Quivrance/Loader/Checks/ScriptFileNames.h"

namespace qv::loader {

namespace {

// Properties whose values are names or words, never numbers: a material
// called "inferno" must not read as an infinity.
const std::set<std::string> kWordProperties = {
    "material",   "renderer",         "name",           "emit_emitter", "image",       "billboard_type",
    "billboard_origin", "billboard_rotation_type", "force_application", "sorted", "local_space", "cull_each",
    "accurate_facing", "point_rendering",
};

// OGRE asserts that these are not negative.
const std::set<std::string> kNonNegativeProperties = {
    "particle_width", "particle_height", "time_to_live", "time_to_live_min", "time_to_live_max",
};

// OGRE moves the particles once per interval of the frame's time, in a loop:
// an interval far below a frame's length makes that loop endless (a tiny
// interval no longer lowers the time left) or runs it millions of times.
constexpr double kMinIterationInterval = 0.001;

// Ring and hollow-ellipsoid emitters: OGRE asserts 0 < size < 1.
const std::set<std::string> kInnerSizeProperties = {"inner_width", "inner_height", "inner_depth"};

// Emitters, affectors and renderers are made by the factories OGRE and its
// plug-ins register: a type none makes throws out of the script's
// compilation, which then takes the index being opened with it.
template <class Iterator>
bool madeBy(Iterator factories, const std::string& type) {
    for (; factories.hasMoreElements(); factories.moveNext())
        if (factories.peekNextKey() == type) return true;
    return false;
}

// "" when OGRE can make `kind` ("emitter", "affector", "renderer") of that type.
std::string unknownTypeProblem(const std::string& kind, const std::string& type) {
    Ogre::ParticleSystemManager* particles = Ogre::ParticleSystemManager::getSingletonPtr();
    if (!particles) return "";
    const bool known = kind == "emitter"    ? madeBy(particles->getEmitterFactoryIterator(), type)
                       : kind == "affector" ? madeBy(particles->getAffectorFactoryIterator(), type)
                                            : madeBy(particles->getRendererFactoryIterator(), type);
    return known ? "" : "type '" + type + "' is not one OGRE makes";
}

// The type an emitter or affector object names ("emitter Point").
std::string objectType(const Ogre::ObjectAbstractNode& object) {
    for (const Ogre::AbstractNodePtr& value : object.values)
        if (value->type == Ogre::ANT_ATOM) return static_cast<const Ogre::AtomAbstractNode&>(*value).value;
    return "";
}

// "particle_system 'Name'", "emitter Point" (an emitter's type is its value).
std::string describedObject(const Ogre::ObjectAbstractNode& object) {
    std::string text = object.cls;
    if (!object.name.empty()) text += " '" + object.name + "'";
    for (const Ogre::AbstractNodePtr& value : object.values)
        if (value->type == Ogre::ANT_ATOM) text += " " + static_cast<const Ogre::AtomAbstractNode&>(*value).value;
    return text;
}

// The first value OGRE cannot take below `node` (its properties and the
// emitters and affectors inside it), as "WHAT, line N: PROPERTY VALUE REASON".
std::string firstProblem(const Ogre::ObjectAbstractNode& object, const std::string& where) {
    for (const Ogre::AbstractNodePtr& child : object.children) {
        if (child->type == Ogre::ANT_OBJECT) {
            const auto& inner = static_cast<const Ogre::ObjectAbstractNode&>(*child);
            const std::string type = inner.cls == "emitter" || inner.cls == "affector" ? objectType(inner) : "";
            // OGRE reports a missing type itself, and makes the system without that object.
            if (!type.empty()) {
                const std::string problem = unknownTypeProblem(inner.cls, type);
                if (!problem.empty())
                    return where + ", line " + std::to_string(inner.line) + ": " + inner.cls + " " + problem;
            }
            std::string problem = firstProblem(inner, where + ", " + describedObject(inner));
            if (!problem.empty()) return problem;
            continue;
        }
        if (child->type != Ogre::ANT_PROPERTY) continue;
        const auto& property = static_cast<const Ogre::PropertyAbstractNode&>(*child);
        for (const Ogre::AbstractNodePtr& value : property.values) {
            if (value->type != Ogre::ANT_ATOM) continue;
            const std::string& text = static_cast<const Ogre::AtomAbstractNode&>(*value).value;
            std::string problem = property.name == "renderer" ? unknownTypeProblem("renderer", text)
                                                              : particleValueProblem(property.name, text);
            if (!problem.empty())
                return where + ", line " + std::to_string(property.line) + ": " + property.name + " " + problem;
        }
    }
    return "";
}

}  // namespace

std::string particleValueProblem(const std::string& property, const std::string& text) {
    if (kWordProperties.count(property)) return "";
    // OGRE reads the leading number of the text as strtod does.
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return "";
    if (std::isnan(value)) return text + " is not a number";
    // Positions, speeds and forces this large overflow a float as particles move.
    if (!(std::fabs(value) <= kMaxSceneMagnitude)) return text + " is beyond ±1e+15";
    if (kNonNegativeProperties.count(property) && value < 0) return text + " is negative";
    if (property == "iteration_interval" && value > 0 && value < kMinIterationInterval)
        return text + " is below 0.001 s, the particles would not stop moving";
    if (kInnerSizeProperties.count(property) && !(value > 0 && value < 1))
        return text + " is not between 0 and 1 (both excluded)";
    return "";
}

bool ParticleScriptCheck::postConversion(Ogre::ScriptCompiler*, const Ogre::AbstractNodeListPtr& nodes) {
    if (!nodes) return true;
    for (auto node = nodes->begin(); node != nodes->end();) {
        const Ogre::AbstractNode& abstract = **node;
        if (abstract.type == Ogre::ANT_OBJECT) {
            const auto& object = static_cast<const Ogre::ObjectAbstractNode&>(abstract);
            if (object.cls == "material") {
                const std::string problem = materialPassProblem(object, maxPassTextureUnits());
                if (!problem.empty()) {
                    qv::core::reportDataError(scriptFileSaid(abstract.file), problem + "; the material is not made");
                    node = nodes->erase(node);
                    continue;
                }
            }
            // OGRE makes an emitter or affector into the particle system
            // holding it: one of a type at the top of a script made its
            // translator read the system of no parent, and the process ended.
            // An abstract one is a base, which OGRE does not build.
            if ((object.cls == "emitter" || object.cls == "affector") && !object.abstract && !objectType(object).empty()) {
                qv::core::reportDataError(scriptFileSaid(abstract.file), "line " + std::to_string(object.line) + ": " +
                                                             describedObject(object) +
                                                             " stands outside any particle_system; it is not made");
                node = nodes->erase(node);
                continue;
            }
            if (object.cls == "particle_system") {
                const std::string problem = firstProblem(object, describedObject(object));
                if (!problem.empty()) {
                    qv::core::reportDataError(scriptFileSaid(abstract.file), problem + "; the particle system is not made");
                    node = nodes->erase(node);
                    continue;
                }
            }
        }
        ++node;
    }
    return true;
}

}  // namespace qv::loader
