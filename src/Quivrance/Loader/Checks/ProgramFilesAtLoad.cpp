#include "Quivrance/Loader/Checks/ProgramFilesAtLoad.h"

#include <OgreGpuProgram.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreTechnique.h>

#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include "OgreChanges/ResourceGroups.h"
#include "OgreChanges/SearchOrderListener.h"
#include "Quivrance/Core/ErrorReport.h"

namespace qv::loader {

namespace {

struct NamedAt {
    std::string namedIn;
    int line = 0;
    std::string what;
};

// By group, program and file. OGRE may load a program on another thread.
using FileOfProgram = std::tuple<std::string, std::string, std::string>;
std::mutex placesLock;
std::map<FileOfProgram, NamedAt> placesOfUnfound;
std::set<FileOfProgram> said;

}  // namespace

std::string programKind(const Ogre::GpuProgram& program) {
    switch (program.getType()) {
    case Ogre::GPT_VERTEX_PROGRAM: return "vertex_program";
    case Ogre::GPT_FRAGMENT_PROGRAM: return "fragment_program";
    case Ogre::GPT_GEOMETRY_PROGRAM: return "geometry_program";
    case Ogre::GPT_DOMAIN_PROGRAM: return "domain_program";
    case Ogre::GPT_HULL_PROGRAM: return "hull_program";
    case Ogre::GPT_COMPUTE_PROGRAM: return "compute_program";
    }
    return "program";
}

namespace {

void sayUnfoundProgramFile(const std::string& name, const std::string&, Ogre::Resource* resource) {
    const auto* program = dynamic_cast<const Ogre::GpuProgram*>(resource);
    // Other languages have no compiler here: their programs are never drawn.
    if (!program || (program->getLanguage() != "glsl" && program->getLanguage() != "asm")) return;
    const FileOfProgram key{program->getGroup(), program->getName(), name};
    NamedAt at;
    {
        std::lock_guard<std::mutex> hold(placesLock);
        if (!said.insert(key).second) return;
        const auto noted = placesOfUnfound.find(key);
        if (noted != placesOfUnfound.end()) at = noted->second;
    }
    const std::string& origin = program->getOrigin();
    if (at.what.empty()) at.what = programKind(*program) + " '" + program->getName() + "'" + (origin.empty() ? "" : " of " + origin);
    if (at.namedIn.empty()) at.namedIn = origin.empty() ? at.what : origin;
    const bool source = name == program->getSourceFile();
    qv::core::reportDataError(at.namedIn, (at.line > 0 ? "line " + std::to_string(at.line) + ": " : "") +
                                              (source ? "the source " : "the #include of ") + name +
                                              " is not in the game's data; " + at.what + " compiles nothing");
}

// OGRE marks a program that does not compile; its load goes on.
struct UnfoundSourceProgram : Ogre::GpuProgram {
    static void markCompileError(Ogre::GpuProgram& program) {
        program.*(&UnfoundSourceProgram::mCompileError) = true;
    }
};

bool usesProgramThatDoesNotCompile(const Ogre::Pass& pass) {
    for (const Ogre::GpuProgramType stage : {Ogre::GPT_VERTEX_PROGRAM, Ogre::GPT_FRAGMENT_PROGRAM,
                                             Ogre::GPT_GEOMETRY_PROGRAM, Ogre::GPT_DOMAIN_PROGRAM,
                                             Ogre::GPT_HULL_PROGRAM, Ogre::GPT_COMPUTE_PROGRAM})
        if (pass.hasGpuProgram(stage) && !pass.getGpuProgram(stage)->isSupported()) return true;
    return false;
}

// A material whose technique a program that does not compile made
// unusable while it loaded: compiled again when its load is over (OGRE
// chose its techniques before it read the program: an assembler program's
// source, found or stood in for, is read and compiled only as the material
// loads), its techniques using the program passed over, those left loaded.
class MaterialsGivingWay : public Ogre::Resource::Listener {
public:
    void loadingComplete(Ogre::Resource* resource) override {
        auto* material = dynamic_cast<Ogre::Material*>(resource);
        if (!material || !unusableTechnique(*material)) return;
        material->compile();
        for (Ogre::Technique* technique : material->getSupportedTechniques()) technique->_load();
    }

private:
    static bool unusableTechnique(const Ogre::Material& material) {
        for (const Ogre::Technique* technique : material.getSupportedTechniques())
            for (const Ogre::Pass* pass : technique->getPasses())
                if (usesProgramThatDoesNotCompile(*pass)) return true;
        return false;
    }
};

// Gives every material the check as soon as OGRE creates it: a look at its
// chosen techniques' passes at each load, whatever programs fail.
class FallbackWatch : public Ogre::ResourceGroupListener {
public:
    void resourceCreated(const Ogre::ResourcePtr& resource) override {
        static MaterialsGivingWay givingWay;
        if (resource && resource->getCreator() == Ogre::MaterialManager::getSingletonPtr())
            resource->addListener(&givingWay);
    }
};

bool anyProgramLocation(const std::string&, const Ogre::ResourceGroupManager::ResourceLocation&,
                        const std::string&) {
    return true;
}

}  // namespace

Ogre::DataStreamPtr standInForUnfoundAsmSource(const std::string& name, const std::string& group,
                                               Ogre::Resource* resource) {
    auto* program = dynamic_cast<Ogre::GpuProgram*>(resource);
    if (!program || program->getLanguage() != "asm" || name != program->getSourceFile()) return {};
    if (qv::ogre::locateResourceWhere(name, group, anyProgramLocation)) return {};
    sayUnfoundProgramFile(name, group, resource);
    UnfoundSourceProgram::markCompileError(*program);
    // Compiles to nothing: OGRE's compiler of the syntax refuses it.
    return std::make_shared<Ogre::MemoryDataStream>(name, 0, true, true);
}

void noteProgramFileUnfoundAtParse(const std::string& group, const std::string& program, const std::string& file,
                                   const std::string& namedIn, int line, const std::string& what) {
    std::lock_guard<std::mutex> hold(placesLock);
    const FileOfProgram key{group, program, file};
    placesOfUnfound[key] = NamedAt{namedIn, line, what};
    said.erase(key);  // the program is made anew
}

void noteProgramFileSaidAtParse(const std::string& group, const std::string& program, const std::string& file) {
    std::lock_guard<std::mutex> hold(placesLock);
    const FileOfProgram key{group, program, file};
    placesOfUnfound.erase(key);
    said.insert(key);
}

void installProgramFilesAtLoad() {
    qv::ogre::setUnfoundFileReport(&sayUnfoundProgramFile);
    static FallbackWatch watch;
    qv::ogre::listenToResourceGroups(watch);
}

}  // namespace qv::loader
