#include "Quivrance/Loader/Checks/ProgramDefaultsBuild.h"

#include <OgreGpuProgramParams.h>
#include <OgreScriptTranslator.h>

#include <utility>

#include "OgreChanges/GlslDeclaredArrays.h"
#include "Quivrance/Loader/Checks/ScriptLimitsCheck.h"

namespace qv::loader {

namespace {

bool isDefaultParams(const Ogre::AbstractNodePtr& node) {
    return node->type == Ogre::ANT_OBJECT && static_cast<const Ogre::ObjectAbstractNode&>(*node).cls == "default_params";
}

// What OGRE's translator is handed to set a program's default parameters
// on: its default parameters are the program's, made as OGRE makes them, and
// it is supported as OGRE found the program before making them (a program
// whose source cannot be read is found so only then; OGRE then says of each
// default parameter that it cannot be set). The translator resets on it what
// it resets on each program it makes, and sets no custom parameter: the
// program keeps what the first step gave it. Held by no manager.
class DefaultsOf : public Ogre::GpuProgram {
public:
    DefaultsOf(const Ogre::GpuProgram& program, Ogre::GpuProgramParametersSharedPtr defaults)
        : Ogre::GpuProgram(nullptr, program.getName(), 0, program.getGroup()), mDefaults(std::move(defaults)) {}
    bool isSupported() const override { return true; }
    const Ogre::GpuProgramParametersPtr& getDefaultParameters() override { return mDefaults; }

protected:
    void loadFromSource() override {}
    void unloadImpl() override {}

private:
    Ogre::GpuProgramParametersSharedPtr mDefaults;
};

// While it lives, OGRE's program creation events are answered with `program`.
class HandedToTranslator {
public:
    HandedToTranslator(Ogre::GpuProgram*& setting, Ogre::GpuProgram& program) : mSetting(setting) {
        mSetting = &program;
    }
    ~HandedToTranslator() { mSetting = nullptr; }
    HandedToTranslator(const HandedToTranslator&) = delete;
    HandedToTranslator& operator=(const HandedToTranslator&) = delete;

private:
    Ogre::GpuProgram*& mSetting;
};

}  // namespace

void ProgramDefaultsBuild::holdBack(Ogre::ObjectAbstractNode& object) {
    mHeld.reset();
    if (object.cls.size() <= 8 || object.cls.compare(object.cls.size() - 8, 8, "_program") != 0) return;
    for (auto child = object.children.begin(); child != object.children.end();) {
        if (isDefaultParams(*child)) {
            mHeld = *child;
            child = object.children.erase(child);
        } else {
            ++child;
        }
    }
}

void ProgramDefaultsBuild::setHeldBack(Ogre::ScriptCompiler& compiler, const Ogre::ObjectAbstractNode& object) {
    if (!mHeld) return;
    const Ogre::AbstractNodePtr held = std::move(mHeld);
    mHeld.reset();
    // OGRE's translator keeps the program it made as the object's context.
    Ogre::GpuProgram* const* made = Ogre::any_cast<Ogre::GpuProgram*>(&object.context);
    if (!made || !*made || !(*made)->isSupported()) return;  // OGRE sets no default parameter then
    Ogre::GpuProgram& program = **made;
    // Made (and the program read) as OGRE makes them, with its custom parameters set.
    const Ogre::GpuProgramParametersSharedPtr defaults = program.getDefaultParameters();
    // Its arrays as the driver sizes them, before their values are set.
    qv::ogre::giveGlslArraysTheirDeclaredSizes(program, *defaults);
    auto& defaultParams = static_cast<Ogre::ObjectAbstractNode&>(*held);
    leaveOutDefaultParametersOgreCannotSet(object, defaultParams, *defaults);

    // The object again, holding its default_params alone: OGRE's translator
    // sets them on the stand-in it is handed, that is on the program's.
    Ogre::AbstractNodePtr again(new Ogre::ObjectAbstractNode(nullptr));
    auto& defaultsOnly = static_cast<Ogre::ObjectAbstractNode&>(*again);
    defaultsOnly.file = object.file;
    defaultsOnly.line = object.line;
    defaultsOnly.name = object.name;
    defaultsOnly.cls = object.cls;
    defaultsOnly.id = object.id;
    for (const Ogre::AbstractNodePtr& value : object.values) {
        defaultsOnly.values.emplace_back(value->clone());
        defaultsOnly.values.back()->parent = &defaultsOnly;
    }
    defaultsOnly.children.push_back(held);
    held->parent = &defaultsOnly;
    Ogre::ScriptTranslator* translator = Ogre::ScriptCompilerManager::getSingleton().getTranslator(again);
    if (!translator) return;
    DefaultsOf standIn(program, defaults);
    const HandedToTranslator handed(mSettingOn, standIn);
    translator->translate(&compiler, again);
}

bool ProgramDefaultsBuild::answersProgramCreation(const Ogre::ScriptCompilerEvent& event, void* program) const {
    // The event of an assembler program, and that of a high-level one, derived from it.
    if (!mSettingOn || !dynamic_cast<const Ogre::CreateGpuProgramScriptCompilerEvent*>(&event)) return false;
    *static_cast<Ogre::GpuProgram**>(program) = mSettingOn;
    return true;
}

}  // namespace qv::loader
