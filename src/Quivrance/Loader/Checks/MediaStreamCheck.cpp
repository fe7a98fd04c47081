#include "Quivrance/Loader/Checks/MediaStreamCheck.h"

#include <OgreException.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <new>
#include <utility>

#include "OgreChanges/PictureCodecs.h"
#include "OgreChanges/SearchOrderListener.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/BoundedMediaStream.h"
#include "Quivrance/Loader/Checks/HeldHeadStream.h"
#include "Quivrance/Loader/Checks/MeshLinksCheck.h"
#include "Quivrance/Loader/Checks/OpenedSizeCheck.h"
#include "Quivrance/Loader/Checks/PictureCodecChoice.h"
#include "Quivrance/Loader/Checks/PictureFile.h"
#include "Quivrance/Loader/Checks/SkeletonLinks.h"
#include "Quivrance/Loader/Checks/SkeletonLinksCheck.h"
#include "Quivrance/Loader/Checks/TextureHeaderCheck.h"

namespace qv::loader {

namespace {
// The stream's bytes, read in pieces: its announced size may be wrong.
std::string readAllOf(Ogre::DataStream& stream) {
    std::string bytes;
    bytes.reserve(stream.size());
    char piece[64 * 1024];
    for (std::size_t got; (got = stream.read(piece, sizeof piece)) > 0;) bytes.append(piece, got);
    return bytes;
}

[[noreturn]] void refuse(const std::string& name, const std::string& problem, const char* what) {
    qv::core::reportDataError(name, problem + "; the " + what + " is not loaded");
    OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, name + ": " + problem, "qv::loader::checkOpenedMedia");
}

// read(), refusing the file as `what` when its reading fails (a zip entry
// found damaged), which would otherwise leave OGRE's load unsaid.
template <typename Read>
auto readOrRefuse(const std::string& name, const char* what, Read read) {
    try {
        return read();
    } catch (const Ogre::Exception& error) {
        refuse(name, error.getDescription(), what);
    }
}
}  // namespace

namespace {
Ogre::DataStreamPtr streamOf(const std::string& name, const std::string& bytes) {
    auto copy = std::make_shared<Ogre::MemoryDataStream>(name, bytes.size());
    std::copy(bytes.begin(), bytes.end(), copy->getPtr());
    return copy;
}

std::string leftOutText(const SkeletonCheck& check) {
    if (check.leftOutCount <= 1) return check.firstLeftOut;
    return check.firstLeftOut + " (and " + std::to_string(check.leftOutCount - 1) + " more values left out)";
}
}  // namespace

namespace {
// A picture is read once, whole (PictureFile.h): its header is judged on
// those bytes, the codec picked by its name or its first 32 bytes as OGRE
// picks it, and OGRE is handed the same bytes to decode.
void checkPicture(const std::string& name, Ogre::DataStreamPtr& stream) {
    PictureFile file = readOrRefuse(name, "picture", [&] { return readPictureFile(*stream); });
    const std::string streamName = stream->getName();
    stream->close();
    if (!file.refusal.empty()) refuse(name, file.refusal, "picture");
    const std::string codec = pictureCodecOf(name, file.bytes);
    if (!codec.empty()) {
        const std::string problem = textureHeaderProblem(file.bytes, codec);
        if (!problem.empty()) refuse(name, problem, "picture");
    }
    stream = heldPictureStream(streamName, std::move(file.bytes));
    qv::ogre::namePictureStream(stream, name);
}

// A file named without an extension is a picture's when its first bytes are
// a codec's mark, as OGRE picks a codec for it. Any other (a sound, a scene,
// a file an index names) is handed on as opened, streamed, read no further
// than its mark; whoever reads it reads that mark again from memory, so a
// file rewritten since cannot turn into a picture left unchecked.
void checkPictureIfMarked(const std::string& name, Ogre::DataStreamPtr& stream) {
    auto held = std::make_shared<HeldHeadStream>(stream, kPictureMarkBytes);
    stream = held;
    if (!pictureCodecOf(name, held->head()).empty()) checkPicture(name, stream);
}
}  // namespace

void checkOpenedMedia(const std::string& name, Ogre::DataStreamPtr& stream, const Ogre::Resource* openedFor) {
    const OpenedFileKind kind = openedFileKind(name, openedFor);
    checkOpenedSize(name, kind, stream);
    if (!stream) return;
    if (kind == OpenedFileKind::Picture) {
        // A name without extension is read as a picture when its mark is a codec's.
        if (pictureExtensionOf(name).empty()) return checkPictureIfMarked(name, stream);
        return checkPicture(name, stream);
    }
    if (kind != OpenedFileKind::Mesh && kind != OpenedFileKind::Skeleton) return;
    std::string bytes;
    try {
        bytes = readOrRefuse(name, kind == OpenedFileKind::Mesh ? "mesh" : "skeleton", [&] { return readAllOf(*stream); });
    } catch (const std::bad_alloc&) {
        stream->close();
        refuseRanOutOfMemory(name, stream->size(), kind == OpenedFileKind::Mesh ? "mesh" : "skeleton");
    }
    const std::string streamName = stream->getName();
    stream->close();
    stream = streamOf(streamName, bytes);
    if (kind == OpenedFileKind::Skeleton) {
        SkeletonLinks& links = checkedSkeletonLinks();
        links.opening(name);
        SkeletonCheck check =
            checkSkeleton(bytes, [&](const std::string& linked) { return links.problem(name, linked); });
        if (!check.refusal.empty()) {
            links.record(name, {});
            refuse(name, check.refusal, "skeleton");
        }
        links.record(name, check.linked);
        if (check.leftOutCount > 0) qv::core::reportDataError(name, leftOutText(check));
        for (const std::string& problem : check.linkProblems) qv::core::reportDataError(name, problem);
        if (!check.cut.empty()) qv::core::reportDataError(name, check.cut);
        // OGRE's serializer reads the skeleton from the stream it opened.
        stream = std::make_shared<BoundedMediaStream>(streamName, std::move(check.bytes), name, "skeleton");
        return;
    }
    const MeshCheck check = checkMesh(bytes);
    if (!check.refusal.empty()) refuse(name, check.refusal, "mesh");
    if (!check.leftOut.empty()) qv::core::reportDataError(name, check.leftOut);
}

void installMediaStreamCheck() {
    qv::ogre::setOpenedStreamCheck(&checkOpenedMedia);
    qv::ogre::installSearchOrder();
    installBoundedMeshReading();
    installMeshLinksCheck();
    installSkeletonLinksCheck();
}

}  // namespace qv::loader
