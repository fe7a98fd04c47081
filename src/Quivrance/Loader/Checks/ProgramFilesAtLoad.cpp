#include "Quivrance/Loader/Checks/ProgramFilesAtLoad.h"

#include <OgreGpuProgram.h>

#include <map>
#include <mutex>
#include <set>
#include <tuple>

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

}  // namespace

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

void installProgramFilesAtLoad() { qv::ogre::setUnfoundFileReport(&sayUnfoundProgramFile); }

}  // namespace qv::loader
