#pragma once
// The game's picture codecs in OGRE's registry, in place of the STBI
// plug-in's: PNG content is decoded by libpng and JPEG content by
// libjpeg-turbo (PngDecoding.h, JpegDecoding.h), under any of the names the
// plug-in took (it read any of its formats under any of them), and reached
// by the magic number of a file named without an extension too; content of
// the plug-in's other formats goes on to the plug-in's codec of the name,
// and so does writing a picture. A picture the decoders refuse is a data
// error naming the file ("Data error in rock.png: the PNG decoder stops:
// ...; the picture is not loaded") and OGRE's load of it fails, so the
// layer showing it is drawn blank; one they read with warnings is said
// too, and loaded as they read it.

#include <OgreDataStream.h>

#include <string>

namespace qv::ogre {

// Says a picture's data error ("Data error in FILE: MESSAGE").
using PictureDataReport = void (*)(const std::string& file, const std::string& message);

// Registers the game's codecs, once the STBI plug-in has registered its own
// (its codecs are kept to read its other formats); the codecs say their
// data errors through `report` (null: not said). Calling it again changes
// the report alone.
void usePictureLibraries(PictureDataReport report);

// The name OGRE opened the stream by: the codecs' data errors name the
// file by it (a stream's own name may be a whole path, or an archive's).
void namePictureStream(const Ogre::DataStreamPtr& stream, const std::string& name);

}  // namespace qv::ogre
