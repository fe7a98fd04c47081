#pragma once
// The readers of each picture format other than PNG and JPEG: what a
// file's header claims, read as the codec that reads it reads it (a claim
// of no format: nothing to judge, the codec refuses the file itself before
// it allocates for it).
//
// OGRE's own codecs (OgreCodecPictures.cpp) read into what they allocate by
// the header as many bytes as it says: a file is held to every byte they
// read (a short one leaves what lay in memory in the picture) and to every
// field that sizes what they read or allocate. The STBI plug-in's decoder
// reads zeros past a file's end: a file is held to the bytes its pixels
// take where the format tells them (uncompressed pixels, the fewest a
// run-length or LZW code gives), and where the decoder reads a pixel from
// memory it never wrote (a palette shorter than its indices, rows it reads
// whole or not at all), to each of them.

#include <string>

#include "Quivrance/Loader/Checks/PictureHead.h"

namespace qv::loader::pictures {

// DDS, as OGRE's DDS codec reads it.
PictureClaim ddsClaim(const PictureHead& head);
// KTX (by its identifier) or PKM (by its mark), as OGRE's ETC codec reads
// them whichever of its names the file has.
PictureClaim etcClaim(const PictureHead& head);
// ASTC, as OGRE's ASTC codec reads it.
PictureClaim astcClaim(const PictureHead& head);

// The STBI plug-in's formats (StbPictures.cpp and the files named).
PictureClaim bmpClaim(const PictureHead& head);
PictureClaim tgaClaim(const PictureHead& head);
PictureClaim psdClaim(const PictureHead& head);
PictureClaim pnmClaim(const PictureHead& head);
PictureClaim gifClaim(const PictureHead& head);  // GifPicture.cpp
PictureClaim hdrClaim(const PictureHead& head);  // RadiancePicture.cpp
PictureClaim picClaim(const PictureHead& head);  // SoftimagePicture.cpp

}  // namespace qv::loader::pictures
