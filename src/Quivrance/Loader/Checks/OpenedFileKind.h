#pragma once
// What a file OGRE opens is read as, which chooses the checks it goes
// through and the size bound it is held to (Platform/Files/DataSizeBounds.h):
// the one that opens it says it, whatever the file's name. A resource being
// loaded says it by its type (a mesh's file is read as a mesh, a GPU
// program's source and every file it includes as a program's source, a
// font's file as a font, a texture's as a picture); an engine reader that
// opens a file for no resource says it for the opening (ReadingAs: the
// program check reading sources and includes, the scene loaders, the
// script import check, the readers of descriptions, sounds and movies,
// which judge their files themselves). Only a file OGRE opens by its name
// alone, for no resource (its scripts, a picture Image::load reads), is
// taken by its name's extension, as OGRE takes it then.

#include <OgreResource.h>

#include <optional>
#include <string>

#include "Platform/Files/DataSizeBounds.h"

namespace qv::loader {

enum class OpenedFileKind {
    OwnCheck,  // judged by the reader that opened it, or by no one here (sounds, movies, descriptions)
    OgreScript,
    ProgramSource,
    Scene,
    Mesh,
    Skeleton,
    Font,
    Picture,  // a picture's codec reads it (a name without extension: when its first bytes are a codec's mark)
};

// The kind the opening of `name` for `openedFor` (null: none) reads it as.
OpenedFileKind openedFileKind(const std::string& name, const Ogre::Resource* openedFor);

// The size bound of a kind, where one is judged on the opened stream.
std::optional<qv::platform::DataKind> sizeKindOf(OpenedFileKind kind);

// While one lives on this thread, files opened for no resource are read as
// its kind (the innermost one's).
class ReadingAs {
public:
    explicit ReadingAs(OpenedFileKind kind);
    ~ReadingAs();
    ReadingAs(const ReadingAs&) = delete;
    ReadingAs& operator=(const ReadingAs&) = delete;

private:
    std::optional<OpenedFileKind> outer;
};

}  // namespace qv::loader
