#pragma once
// The size bound of a file OGRE opens, judged on the stream as opened (a
// folder file's size when it was opened, a zip entry's stated size) before
// any of it is read, by the kind it is opened as (OpenedFileKind.h,
// Platform/Files/DataSizeBounds.h): a mesh or skeleton past its bound is a
// data error naming the file, its size and the bound, and is not loaded (an
// Ogre::Exception stops its load); a scene's load stops with an
// Ogre::Exception saying the same, which the scene loader says as the
// scene's; a GPU program's source or include past its bound is said and
// handed on empty (OGRE compiles nothing of it), and a font's likewise
// (OGRE makes no glyph of it). Scripts are judged where they are read
// (ScriptTextCheck.h), other kinds where they are decoded.

#include <OgreDataStream.h>

#include <string>

#include "Quivrance/Loader/Checks/OpenedFileKind.h"

namespace qv::loader {

void checkOpenedSize(const std::string& name, OpenedFileKind kind, Ogre::DataStreamPtr& stream);

// The text an Ogre::Exception or a data error gives for a file of `what`
// (a mesh) whose reading ran out of memory; the file is not loaded.
[[noreturn]] void refuseRanOutOfMemory(const std::string& name, std::size_t size, const char* what);

}  // namespace qv::loader
