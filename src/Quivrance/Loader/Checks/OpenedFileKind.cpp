#include "Quivrance/Loader/Checks/OpenedFileKind.h"

#include <OgreCodec.h>
#include <OgreResourceManager.h>

#include "Quivrance/Loader/Checks/PictureCodecChoice.h"

namespace qv::loader {

using qv::platform::DataKind;

namespace {

thread_local std::optional<OpenedFileKind> declaredKind;

// Whether a picture's codec reads the file: one of the extension, or for a
// name without one the codec whose mark the file's first bytes are.
bool readByPictureCodec(const std::string& name) {
    const std::string extension = pictureExtensionOf(name);
    return extension.empty() || Ogre::Codec::isCodecRegistered(extension);
}

// As OGRE takes a file it opens by its name alone.
OpenedFileKind kindByName(const std::string& name) {
    const std::string extension = pictureExtensionOf(name);
    if (extension == "mesh") return OpenedFileKind::Mesh;
    if (extension == "skeleton") return OpenedFileKind::Skeleton;
    if (readByPictureCodec(name)) return OpenedFileKind::Picture;
    switch (qv::platform::resourceKindOf(name).value_or(DataKind::Movie)) {
    case DataKind::OgreScript: return OpenedFileKind::OgreScript;
    case DataKind::ProgramSource: return OpenedFileKind::ProgramSource;
    case DataKind::Scene: return OpenedFileKind::Scene;
    case DataKind::Font: return OpenedFileKind::Font;
    default: return OpenedFileKind::OwnCheck;
    }
}

// The kind of the files a resource of OGRE's type opens; none for a type
// whose files OGRE takes by their names.
std::optional<OpenedFileKind> kindOfResource(const std::string& name, const Ogre::Resource& resource) {
    // (OGRE's getter is not const.)
    const Ogre::ResourceManager* manager = const_cast<Ogre::Resource&>(resource).getCreator();
    if (!manager) return std::nullopt;
    const std::string& type = manager->getResourceType();
    if (type == "Mesh") return OpenedFileKind::Mesh;
    if (type == "Skeleton") return OpenedFileKind::Skeleton;
    // OGRE refuses a texture whose name has an extension of no codec unread.
    if (type == "Texture") return readByPictureCodec(name) ? OpenedFileKind::Picture : OpenedFileKind::OwnCheck;
    if (type == "Font") return OpenedFileKind::Font;
    if (type == "GpuProgram" || type == "HighLevelGpuProgram") return OpenedFileKind::ProgramSource;
    return std::nullopt;
}

}  // namespace

OpenedFileKind openedFileKind(const std::string& name, const Ogre::Resource* openedFor) {
    if (openedFor) {
        if (const std::optional<OpenedFileKind> kind = kindOfResource(name, *openedFor)) return *kind;
    } else if (declaredKind) {
        return *declaredKind;
    }
    return kindByName(name);
}

std::optional<DataKind> sizeKindOf(OpenedFileKind kind) {
    switch (kind) {
    case OpenedFileKind::ProgramSource: return DataKind::ProgramSource;
    case OpenedFileKind::Scene: return DataKind::Scene;
    case OpenedFileKind::Mesh: return DataKind::Mesh;
    case OpenedFileKind::Skeleton: return DataKind::Skeleton;
    case OpenedFileKind::Font: return DataKind::Font;
    // Scripts are judged where they are read (ScriptTextCheck.h), pictures
    // where they are decoded.
    case OpenedFileKind::OgreScript:
    case OpenedFileKind::Picture:
    case OpenedFileKind::OwnCheck: break;
    }
    return std::nullopt;
}

ReadingAs::ReadingAs(OpenedFileKind kind) : outer(declaredKind) { declaredKind = kind; }

ReadingAs::~ReadingAs() { declaredKind = outer; }

}  // namespace qv::loader
