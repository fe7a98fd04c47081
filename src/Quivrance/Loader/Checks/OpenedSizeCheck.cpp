/*
 * Compares an opened stream's size with the bound of the kind it was opened as, and acts on a file
 * past that bound. A program source or font is reported and its stream swapped in place for an
 * empty one, and the call returns normally. Any other bounded kind has its stream closed and
 * throws, after a report for a mesh or skeleton. refuseRanOutOfMemory uses the same
 * report-then-throw pattern for a read that ran out of memory.
 */
#include "Quivrance/Loader/Checks/OpenedSizeCheck.h"

#include <OgreException.h>

#include <memory>

#include "Platform/Files/DataSizeBounds.h"
#include "Quivrance/Core/ErrorReport.h"

namespace qv::loader {

using qv::platform::DataKind;

void checkOpenedSize(const std::string& name, OpenedFileKind openedAs, Ogre::DataStreamPtr& stream) {
    // A null stream, or a kind with no size bound, has nothing to judge.
    if (!stream) return;
    const std::optional<DataKind> kind = sizeKindOf(openedAs);
    if (!kind) return;
    const std::string past = qv::platform::sizePastBoundText(stream->size(), *kind);
    // An empty text means the size is within the bound.
    if (past.empty()) return;
    // The name is taken before close so the empty stream that replaces it can carry the same name.
    const std::string streamName = stream->getName();
    stream->close();
    switch (*kind) {
    case DataKind::ProgramSource:
        qv::core::reportDataError(name, past + "; OGRE compiles nothing of it");
        // `stream` is the caller's pointer, so OGRE reads this empty stream instead of the closed
        // one.
        stream = std::make_shared<Ogre::MemoryDataStream>(streamName, std::size_t(0));
        return;
    case DataKind::Font:
        // Handed on empty: OGRE takes it as it takes any damaged font, and
        // the text using it is drawn as such a font's is.
        qv::core::reportDataError(name, past + "; no glyph is made of it");
        stream = std::make_shared<Ogre::MemoryDataStream>(streamName, std::size_t(0));
        return;
    case DataKind::Mesh:
    case DataKind::Skeleton:
        qv::core::reportDataError(name, past + (*kind == DataKind::Mesh ? "; the mesh" : "; the skeleton") +
                                            " is not loaded");
        break;
    default: break;  // a scene: said by the scene's loader
    }
    // Every bounded kind except program source and font reaches this throw with its stream closed.
    OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, name + ": " + past, "qv::loader::checkOpenedSize");
}

void refuseRanOutOfMemory(const std::string& name, std::size_t size, const char* what) {
    const std::string problem =
        qv::platform::memoryRanOutText("reading it (" + std::to_string(size) + " bytes) into memory");
    qv::core::reportDataError(name, problem + "; the " + std::string(what) + " is not loaded");
    // Reported first and then thrown, so the caller's load stops at this file.
    OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, name + ": " + problem, "qv::loader::checkOpenedMedia");
}

}  // namespace qv::loader
