#include "Quivrance/Loader/Checks/ScriptLimitsCheck.h"

#include <OgreGpuProgram.h>
#include <OgreGpuProgramManager.h>
#include <OgreGpuProgramParams.h>
#include <OgreScriptTranslator.h>
#include <OgreStringConverter.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/DefinedTwiceCheck.h"
#include "Quivrance/Loader/Checks/ScriptFileNames.h"

namespace qv::loader {

namespace {

// OGRE's translators read every value through these: a value is checked as
// the translator that takes it reads it ("-1" as an unsigned 4294967295).
struct AsOgreReads : Ogre::ScriptTranslator {
    using ScriptTranslator::getConstantType;
    using ScriptTranslator::getFloat;
    using ScriptTranslator::getUInt;
};

const Ogre::AbstractNodePtr* valueAt(const Ogre::PropertyAbstractNode& property, std::size_t index) {
    if (index >= property.values.size()) return nullptr;
    const Ogre::AbstractNodePtr& value = *std::next(property.values.begin(), long(index));
    return value->type == Ogre::ANT_ATOM ? &value : nullptr;
}

std::string atomText(const Ogre::AbstractNodePtr* value) {
    return value ? static_cast<const Ogre::AtomAbstractNode&>(**value).value : std::string();
}

bool readUInt(const Ogre::AbstractNodePtr* value, Ogre::uint32& result) {
    return value && AsOgreReads::getUInt(*value, &result);
}

// The property as written, for the data error ("zorder 1000").
std::string propertyText(const Ogre::PropertyAbstractNode& property) {
    std::string text = property.name;
    for (const Ogre::AbstractNodePtr& value : property.values)
        if (value->type == Ogre::ANT_ATOM) text += " " + static_cast<const Ogre::AtomAbstractNode&>(*value).value;
    return text;
}

std::string objectText(const Ogre::ObjectAbstractNode& object) {
    return object.cls + (object.name.empty() ? "" : " '" + object.name + "'");
}

std::string lineText(const Ogre::AbstractNode& node) { return "line " + std::to_string(node.line); }

// "" when the property may stay; else why it may not.
using PropertyProblem = std::function<std::string(const Ogre::PropertyAbstractNode&)>;

// Leaves out the properties of `object` named `name` that `problem` refuses,
// in it and in its objects of class `inside` ("" for the object itself).
void leaveOutProperties(Ogre::ObjectAbstractNode& object, const std::string& inside, const std::string& name,
                        const std::string& owner, const PropertyProblem& problem) {
    for (auto child = object.children.begin(); child != object.children.end();) {
        if ((*child)->type == Ogre::ANT_OBJECT) {
            auto& inner = static_cast<Ogre::ObjectAbstractNode&>(**child);
            leaveOutProperties(inner, inside, name, owner, problem);
        } else if ((*child)->type == Ogre::ANT_PROPERTY && (inside.empty() || object.cls == inside)) {
            const auto& property = static_cast<const Ogre::PropertyAbstractNode&>(**child);
            if (property.name == name) {
                const std::string reason = problem(property);
                if (!reason.empty()) {
                    qv::core::reportDataError(scriptFileSaid(property.file), owner + ", " + lineText(property) + ": " +
                                                                 propertyText(property) + " " + reason +
                                                                 "; it is left out");
                    child = object.children.erase(child);
                    continue;
                }
            }
        }
        ++child;
    }
}

// The first problem of an object's properties named `name` in its objects
// of class `inside`, as "line N: PROPERTY REASON".
std::string firstPropertyProblem(const Ogre::ObjectAbstractNode& object, const std::string& inside,
                                 const std::string& name, const PropertyProblem& problem) {
    for (const Ogre::AbstractNodePtr& child : object.children) {
        if (child->type == Ogre::ANT_OBJECT) {
            std::string found =
                firstPropertyProblem(static_cast<const Ogre::ObjectAbstractNode&>(*child), inside, name, problem);
            if (!found.empty()) return found;
        } else if (child->type == Ogre::ANT_PROPERTY && (inside.empty() || object.cls == inside)) {
            const auto& property = static_cast<const Ogre::PropertyAbstractNode&>(*child);
            if (property.name != name) continue;
            const std::string reason = problem(property);
            if (!reason.empty()) return lineText(property) + ": " + propertyText(property) + " " + reason;
        }
    }
    return "";
}

std::string zOrderProblem(const Ogre::PropertyAbstractNode& property) {
    Ogre::uint32 zOrder = 0;
    if (!readUInt(valueAt(property, 0), zOrder) || zOrder <= kMaxOverlayZOrder) return "";
    return "is not between 0 and " + std::to_string(kMaxOverlayZOrder);
}

// "input UNIT TEXTURE [INDEX]" of a compositor pass.
std::string inputUnitProblem(const Ogre::PropertyAbstractNode& property) {
    Ogre::uint32 unit = 0;
    if (!readUInt(valueAt(property, 0), unit) || unit < kCompositionInputUnits) return "";
    return "names texture unit " + std::to_string(unit) + ", past the last, " +
           std::to_string(kCompositionInputUnits - 1);
}

// "anim_texture NAME FRAMES DURATION", the short form OGRE takes when the
// second value is a number.
std::string animationFramesProblem(const Ogre::PropertyAbstractNode& property) {
    Ogre::uint32 frames = 0;
    const Ogre::AbstractNodePtr* second = valueAt(property, 1);
    if (property.values.size() != 3 || !Ogre::StringConverter::isNumber(atomText(second)) ||
        !readUInt(second, frames) || frames <= kMaxAnimationFrames)
        return "";
    return "has " + std::to_string(frames) + " frames, past " + std::to_string(kMaxAnimationFrames);
}

// One side of a compositor texture, from `at`: a size in pixels,
// "target_width" or "target_width_scaled FACTOR" (the same for heights).
// Moves `at` past it; "" when OGRE can make it.
std::string textureSideProblem(const Ogre::PropertyAbstractNode& property, std::size_t& at) {
    const std::string word = atomText(valueAt(property, at));
    ++at;
    if (word == "target_width" || word == "target_height") return "";
    if (word == "target_width_scaled" || word == "target_height_scaled") {
        const Ogre::AbstractNodePtr* factorValue = valueAt(property, at++);
        float factor = 0;
        if (!factorValue || !AsOgreReads::getFloat(*factorValue, &factor)) return "";
        if (factor > 0 && factor <= kMaxCompositorTextureScale) return "";
        return "is scaled by " + atomText(factorValue) + ", not above 0 and at most " +
               Ogre::StringConverter::toString(kMaxCompositorTextureScale);
    }
    Ogre::uint32 side = 0;
    if (!readUInt(valueAt(property, at - 1), side) || side <= kMaxCompositorTextureSide) return "";
    return "is " + std::to_string(side) + " pixels on a side, past " + std::to_string(kMaxCompositorTextureSide);
}

// "texture NAME WIDTH HEIGHT FORMAT...".
std::string compositorTextureProblem(const Ogre::PropertyAbstractNode& property) {
    std::size_t at = 1;
    std::string problem = textureSideProblem(property, at);
    return problem.empty() ? textureSideProblem(property, at) : problem;
}

// The numbers of "shared_param_named NAME TYPE [SIZE] VALUES..." that
// OGRE makes room for, counted against what the script's parameters before
// it took (`used`).
class SharedParamNumbers {
public:
    std::string problem(const Ogre::PropertyAbstractNode& property) {
        if (property.values.size() < 2) return "";
        Ogre::GpuConstantType type = Ogre::GCT_UNKNOWN;
        if (!AsOgreReads::getConstantType(std::next(property.values.begin()), &type)) return "";
        const std::string size = atomText(valueAt(property, 2));
        long long arraySize = 1;
        if (size.size() > 2 && size.front() == '[') {
            const std::string inside = size.substr(1, size.size() - 2);
            // OGRE says itself that it cannot read the size; 0 too.
            if (!Ogre::StringConverter::isNumber(inside)) return "";
            arraySize = Ogre::StringConverter::parseInt(inside);
            if (arraySize < 0) return "has a negative array size";
        }
        const unsigned long long numbers =
            (unsigned long long)arraySize * Ogre::GpuConstantDefinition::getElementSize(type, false);
        if (numbers <= kMaxSharedParamNumbers - mUsed) {
            mUsed += numbers;
            return "";
        }
        return "holds " + std::to_string(numbers) + " numbers: with those before, past the " +
               std::to_string(kMaxSharedParamNumbers) + " the shared parameters of a script may hold";
    }

private:
    unsigned long long mUsed = 0;
};

// The texels of the texture OGRE renders a true-type font into: its glyphs
// (32 to 126 unless it names code points) each at most its size in pixels
// and the spacing wide and high, as OGRE sizes it.
std::string fontTextureProblem(const Ogre::ObjectAbstractNode& font) {
    double size = 0;
    double resolution = 72;  // what the font renderer takes for none
    double spacer = 5;
    unsigned long long glyphs = 0;
    bool codePoints = false;
    for (const Ogre::AbstractNodePtr& child : font.children) {
        if (child->type != Ogre::ANT_PROPERTY) continue;
        const auto& property = static_cast<const Ogre::PropertyAbstractNode&>(*child);
        // An image font draws no glyph: its texture is its image.
        if (property.name == "type" && atomText(valueAt(property, 0)) == "image") return "";
        float number = 0;
        Ogre::uint32 whole = 0;
        if (property.name == "size" && valueAt(property, 0) && AsOgreReads::getFloat(*valueAt(property, 0), &number))
            size = number;
        if (property.name == "resolution" && readUInt(valueAt(property, 0), whole) && whole > 0) resolution = whole;
        if (property.name == "character_spacer" && readUInt(valueAt(property, 0), whole)) spacer = whole;
        if (property.name != "code_points") continue;
        codePoints = true;
        for (std::size_t at = 0; at < property.values.size(); ++at) {
            const std::vector<std::string> range = Ogre::StringUtil::split(atomText(valueAt(property, at)), "-");
            if (range.size() != 2) continue;
            const unsigned long long first = Ogre::StringConverter::parseUnsignedInt(range[0]);
            const unsigned long long last = Ogre::StringConverter::parseUnsignedInt(range[1]);
            if (last >= first) glyphs += last - first + 1;
        }
    }
    if (!codePoints) glyphs = 126 - 32 + 1;
    const double side = size * resolution / 72 + spacer;
    const double texels = double(glyphs) * side * side;
    if (texels <= double(kMaxFontTexels)) return "";
    return "its " + std::to_string(glyphs) + " glyphs at size " + Ogre::StringConverter::toString(float(size)) +
           " and resolution " + std::to_string(int(resolution)) + " need about " +
           std::to_string((unsigned long long)std::min(texels, 1e19)) + " texels, past " +
           std::to_string(kMaxFontTexels) + " (4096 x 4096)";
}

// The numbers "param_named NAME TYPE VALUES..." or "param_indexed INDEX
// TYPE VALUES..." gives, read from its type as OGRE reads it: "float" or
// "int" alone is one, "float16" sixteen ("matrix4x4" and other types OGRE
// sets otherwise, -1 for those). OGRE makes room for that many, and writes
// them from where the parameter starts.
long long givenNumbers(const Ogre::PropertyAbstractNode& property) {
    const std::string type = atomText(valueAt(property, 1));
    for (const auto& [word, digitsAt] : {std::make_pair("float", std::size_t(5)), std::make_pair("int", std::size_t(3))})
        if (type.find(word) != std::string::npos)
            return type.size() > digitsAt ? Ogre::StringConverter::parseInt(type.substr(digitsAt)) : 1;
    return -1;
}

// Whether the object sets a parameter whose place the program's layout tells.
bool setsParameters(const Ogre::ObjectAbstractNode& object) {
    return std::any_of(object.children.begin(), object.children.end(), [](const Ogre::AbstractNodePtr& child) {
        if (child->type != Ogre::ANT_PROPERTY) return false;
        const std::string& name = static_cast<const Ogre::PropertyAbstractNode&>(*child).name;
        return name == "param_named" || name == "param_indexed";
    });
}

// Why OGRE cannot set the parameter of a program reference or default
// parameters in `parameters`, laid out for the program.
std::string programParameterProblem(const Ogre::PropertyAbstractNode& property, const std::string& program,
                                    const Ogre::GpuProgramParameters* parameters) {
    if (property.name != "param_named" && property.name != "param_indexed") return "";
    const long long numbers = givenNumbers(property);
    if (numbers > (long long)kMaxSharedParamNumbers || numbers < -1)
        return "gives " + std::to_string(numbers) + " numbers, not between 0 and " +
               std::to_string(kMaxSharedParamNumbers);
    // Parameters by index are set through a map of indexes that a program
    // taking its parameters by name (glsl) does not have.
    if (property.name == "param_indexed" && !parameters->hasLogicalIndexedParameters())
        return "sets program '" + program + "' by index, which takes its parameters by name (param_named)";
    // OGRE writes all the numbers given from where the parameter starts,
    // into the program's numbers of the type given: past their end it
    // asserts (within them, it runs into the next parameter, as OGRE
    // always has: "float4" on a vec3 is common).
    const std::string name = atomText(valueAt(property, 0));
    const Ogre::GpuConstantDefinition* definition =
        property.name == "param_named" ? parameters->_findNamedConstantDefinition(name) : nullptr;
    if (!definition || numbers < 0) return "";
    const bool floats = atomText(valueAt(property, 1)).find("float") != std::string::npos;
    const std::size_t held = floats ? parameters->getFloatConstantList().size() : parameters->getIntConstantList().size();
    if (definition->physicalIndex + (unsigned long long)numbers <= held) return "";
    return "gives " + std::to_string(numbers) + " numbers from '" + name + "' on, past the " + std::to_string(held) +
           " of program '" + program + "'";
}

// The parameters of a pass's references to programs ("fragment_program_ref F { ... }").
void leaveOutReferredParameters(Ogre::ObjectAbstractNode& object, const std::string& owner, const std::string& group,
                                ReferredProgramLayouts& layouts) {
    for (const Ogre::AbstractNodePtr& child : object.children) {
        if (child->type != Ogre::ANT_OBJECT) continue;
        auto& inner = static_cast<Ogre::ObjectAbstractNode&>(*child);
        const bool reference = inner.cls.size() > 12 && inner.cls.compare(inner.cls.size() - 12, 12, "_program_ref") == 0;
        if (!reference) {
            leaveOutReferredParameters(inner, owner, group, layouts);
            continue;
        }
        if (!setsParameters(inner)) continue;
        // A program OGRE does not make takes no parameter: nothing to check.
        const Ogre::GpuProgramParametersSharedPtr parameters = layouts.of(inner.name, group);
        if (!parameters) continue;
        for (const char* name : {"param_named", "param_indexed"})
            leaveOutProperties(inner, "", name, owner, [&](const Ogre::PropertyAbstractNode& property) {
                return programParameterProblem(property, inner.name, parameters.get());
            });
    }
}

}  // namespace

void leaveOutProgramParametersOgreCannotSet(Ogre::ObjectAbstractNode& material, const std::string& group,
                                            ReferredProgramLayouts& layouts) {
    if (material.cls == "material") leaveOutReferredParameters(material, objectText(material), group, layouts);
}

void leaveOutDefaultParametersOgreCannotSet(const Ogre::ObjectAbstractNode& program,
                                            Ogre::ObjectAbstractNode& defaultParams,
                                            const Ogre::GpuProgramParameters& parameters) {
    for (const char* name : {"param_named", "param_indexed"})
        leaveOutProperties(defaultParams, "", name, objectText(program), [&](const Ogre::PropertyAbstractNode& property) {
            return programParameterProblem(property, program.name, &parameters);
        });
}

void leaveOutValuesPastOgresLimits(const Ogre::AbstractNodeListPtr& nodes) {
    if (!nodes) return;
    SharedParamNumbers sharedParams;
    for (auto node = nodes->begin(); node != nodes->end();) {
        if ((*node)->type != Ogre::ANT_OBJECT) {
            ++node;
            continue;
        }
        auto& object = static_cast<Ogre::ObjectAbstractNode&>(**node);
        // OGRE builds an overlay or a font of the older form, named by its
        // class ("Hud { zorder 10 }" in a .overlay), as one of the newer.
        const bool overlay = isOverlayObject(object);
        const bool font = isFontObject(object);
        const std::string kind = overlay ? "overlay" : font ? "font" : object.cls;
        const std::string owner = kind == object.cls ? objectText(object) : kind + " '" + object.cls + "'";
        std::string objectProblem;
        if (overlay) leaveOutProperties(object, object.cls, "zorder", owner, zOrderProblem);
        if (object.cls == "compositor") {
            leaveOutProperties(object, "pass", "input", owner, inputUnitProblem);
            objectProblem = firstPropertyProblem(object, "technique", "texture", compositorTextureProblem);
        }
        if (object.cls == "material")
            leaveOutProperties(object, "texture_unit", "anim_texture", owner, animationFramesProblem);
        if (object.cls == "shared_params")
            leaveOutProperties(object, "", "shared_param_named", owner,
                               [&](const Ogre::PropertyAbstractNode& property) { return sharedParams.problem(property); });
        if (font) {
            const std::string problem = fontTextureProblem(object);
            if (!problem.empty()) objectProblem = lineText(object) + ": " + problem;
        }
        if (!objectProblem.empty()) {
            qv::core::reportDataError(scriptFileSaid(object.file), owner + ", " + objectProblem + "; the " + kind + " is not made");
            node = nodes->erase(node);
            continue;
        }
        ++node;
    }
}

}  // namespace qv::loader
