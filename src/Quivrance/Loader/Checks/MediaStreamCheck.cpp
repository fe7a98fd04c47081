#include "Quivrance/Loader/Checks/MediaStreamCheck.h"

#include <OgreException.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <memory>
#include <utility>

#include "OgreChanges/SearchOrderListener.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/BoundedMediaStream.h"
#include "Quivrance/Loader/Checks/MeshLinksCheck.h"
#include "Quivrance/Loader/Checks/SkeletonLinks.h"
#include "Quivrance/Loader/Checks/SkeletonLinksCheck.h"

namespace qv::loader {

namespace {
enum class MediaKind { None, Skeleton, Mesh, Jpeg, Picture, Tga };

std::string extensionOf(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return "";
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

// The STBI plug-in reads a file its formats' marks do not claim as a TGA,
// whichever of its names the file has.
bool mayBeReadAsTga(const std::string& name) {
    const char* const stbiNames[] = {"jpeg", "jpg", "png", "bmp", "psd", "tga", "gif", "pic", "ppm", "pgm", "hdr"};
    const std::string extension = extensionOf(name);
    return std::any_of(std::begin(stbiNames), std::end(stbiNames),
                       [&](const char* stbiName) { return extension == stbiName; });
}

MediaKind mediaKindOf(const std::string& name) {
    const std::string extension = extensionOf(name);
    if (extension.empty()) return MediaKind::None;
    if (extension == "skeleton") return MediaKind::Skeleton;
    if (extension == "mesh") return MediaKind::Mesh;
    if (extension == "jpg" || extension == "jpeg") return MediaKind::Jpeg;
    if (extension == "tga") return MediaKind::Tga;
    // The names OGRE's picture codecs take (its own and the STBI plugin's).
    const char* const pictures[] = {"dds", "pkm", "ktx", "astc", "png", "jpe", "bmp",
                                    "gif", "psd", "pic", "ppm", "pgm", "pnm", "hdr"};
    for (const char* picture : pictures)
        if (extension == picture) return MediaKind::Picture;
    return MediaKind::None;
}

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

// OGRE's own codecs, chosen by the name, read the mark of their format
// before they compare it (a KTX's, whose codec a PKM's name calls too, is
// 12 bytes): a shorter file gives them memory never written. The file's
// bytes short of the mark, else "".
std::string markProblem(const std::string& name, std::uint64_t fileBytes) {
    const std::string extension = extensionOf(name);
    const std::uint64_t mark = extension == "dds" || extension == "astc" ? 4
                               : extension == "ktx" || extension == "pkm" ? 12
                                                                          : 0;
    if (fileBytes >= mark) return "";
    return "the file of " + std::to_string(fileBytes) + " bytes ends before the " + std::to_string(mark) +
           "-byte mark of a " + extension + " picture";
}

// A picture's header is judged on its first bytes; the stream goes back to
// its start for OGRE, which reads it whole itself.
void checkPictureHead(const std::string& name, Ogre::DataStreamPtr& stream, bool tga) {
    std::string head(std::min<std::size_t>(kPictureHeadBytes, stream->size()), '\0');
    head.resize(stream->read(&head[0], head.size()));
    const std::uint64_t fileBytes = std::max<std::uint64_t>(stream->size(), head.size());
    if (const std::string mark = markProblem(name, fileBytes); !mark.empty()) refuse(name, mark, "picture");
    const std::string problem =
        textureHeaderProblem(head, fileBytes, tga, [&stream](std::uint64_t at, std::size_t count) {
            std::string bytes(count, '\0');
            stream->seek(at);
            bytes.resize(stream->read(&bytes[0], count));
            return bytes;
        });
    stream->seek(0);
    if (!problem.empty()) refuse(name, problem, "picture");
}

void checkOpenedMedia(const std::string& name, Ogre::DataStreamPtr& stream) {
    const MediaKind kind = mediaKindOf(name);
    if (kind == MediaKind::None || !stream) return;
    if (kind == MediaKind::Picture || kind == MediaKind::Tga) return checkPictureHead(name, stream, mayBeReadAsTga(name));
    const std::string bytes = readAllOf(*stream);
    const std::string streamName = stream->getName();
    stream->close();
    stream = streamOf(streamName, bytes);
    switch (kind) {
    case MediaKind::Skeleton: {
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
        break;
    }
    case MediaKind::Mesh: {
        const MeshCheck check = checkMesh(bytes);
        if (!check.refusal.empty()) refuse(name, check.refusal, "mesh");
        if (!check.leftOut.empty()) qv::core::reportDataError(name, check.leftOut);
        break;
    }
    case MediaKind::Jpeg: {
        const std::string claim = textureHeaderProblem(bytes, bytes.size(), true);
        if (!claim.empty()) refuse(name, claim, "picture");
        const std::string problem = jpegCutProblem(bytes);
        if (!problem.empty()) qv::core::reportDataError(name, problem);
        break;
    }
    case MediaKind::None:
    case MediaKind::Picture:
    case MediaKind::Tga: break;
    }
}

void installMediaStreamCheck() {
    qv::ogre::setOpenedStreamCheck(&checkOpenedMedia);
    qv::ogre::installSearchOrder();
    installBoundedMeshReading();
    installMeshLinksCheck();
    installSkeletonLinksCheck();
}

}  // namespace qv::loader
