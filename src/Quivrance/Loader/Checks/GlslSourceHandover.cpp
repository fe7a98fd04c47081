#include "Quivrance/Loader/Checks/GlslSourceHandover.h"

#include <OgreGpuProgram.h>

#include <algorithm>
#include <memory>

#include "OgreChanges/SearchOrderListener.h"
#include "Quivrance/Loader/Checks/GlslSourceCheck.h"
#include "Quivrance/Loader/Checks/ProgramFilesAtLoad.h"

namespace qv::loader {

namespace {

struct HeldFiles {
    std::string group;
    // The program whose source OGRE is opening, for files read then; null
    // for files read as a script builds programs.
    const Ogre::Resource* program = nullptr;
    std::vector<GlslFileRead> files;
};

// Held on the thread that parses, and handed only to OGRE's readings there.
thread_local HeldFiles heldFiles;

// OGRE reading a held file for a program: the text the check read, as a
// stream of the same name.
Ogre::DataStreamPtr streamOf(const GlslFileRead& held) {
    auto stream = std::make_shared<Ogre::MemoryDataStream>(held.streamName, held.text.size(), true, true);
    std::copy(held.text.begin(), held.text.end(), stream->getPtr());
    return stream;
}

void letGoOfHeldTexts() {
    heldFiles.files.clear();
    heldFiles.files.shrink_to_fit();
    heldFiles.program = nullptr;
}

Ogre::DataStreamPtr heldFile(const std::string& name, const std::string& group, Ogre::Resource* resource) {
    auto* program = dynamic_cast<Ogre::GpuProgram*>(resource);
    // The files of a program whose source OGRE opened are read by its
    // preparation alone: gone once OGRE opens a file for something else.
    if (heldFiles.program && resource != heldFiles.program) letGoOfHeldTexts();
    if (!program) return Ogre::DataStreamPtr();
    if (!heldFiles.files.empty() && group == heldFiles.group) {
        const auto held = std::find_if(heldFiles.files.begin(), heldFiles.files.end(),
                                       [&](const GlslFileRead& file) { return file.name == name; });
        if (held != heldFiles.files.end()) return streamOf(*held);
    }
    // A glsl source not read at the parse: read and judged as OGRE opens it.
    if (program->getLanguage() == "glsl" && name == program->getSourceFile() && group == program->getGroup())
        return readGlslSourceAsOgreOpensIt(*program);
    return Ogre::DataStreamPtr();
}

}  // namespace

void holdGlslFilesForOgre(const std::string& group, std::vector<GlslFileRead> files) {
    heldFiles.group = group;
    heldFiles.files.insert(heldFiles.files.end(), std::make_move_iterator(files.begin()),
                           std::make_move_iterator(files.end()));
}

void letGoOfGlslFiles() { letGoOfHeldTexts(); }

Ogre::DataStreamPtr holdGlslFilesForOgreNow(const Ogre::GpuProgram& program, std::vector<GlslFileRead> files) {
    letGoOfHeldTexts();
    if (files.empty()) return Ogre::DataStreamPtr();
    heldFiles.group = program.getGroup();
    heldFiles.program = &program;
    heldFiles.files = std::move(files);
    // The source is the first file read.
    return streamOf(heldFiles.files.front());
}

namespace {
// The engine's one lookup of streams OGRE reads in place of a file.
Ogre::DataStreamPtr heldOrStandInFile(const std::string& name, const std::string& group, Ogre::Resource* resource) {
    if (Ogre::DataStreamPtr held = heldFile(name, group, resource)) return held;
    return standInForUnfoundAsmSource(name, group, resource);
}
}  // namespace

void installGlslSourceHandover() { qv::ogre::setHeldStreamLookup(&heldOrStandInFile); }

}  // namespace qv::loader
