#pragma once
#include <OGRE/OgreDataStream.h>

#include <string>

namespace qv::ogre {

// OGRE parses the scripts of a group location by location: a file that two
// locations reach (a recursive folder beside one of its subfolders, one
// folder in the locations of two index files) is parsed once for each, and
// its objects are made twice (a font made twice crashes OGRE's font
// translator, a particle system made twice ends the resource set-up). While
// a ScriptsReadOnce lives (on the main thread, which parses), a script OGRE opens to parse that
// is a file already parsed meanwhile (the same file on disk, its links
// followed; the same entry of the same zip) is handed to OGRE empty and
// heard by no loading listener. Files of one name that are distinct files
// are each parsed. The overlap itself is
// honest data (a folder listed flat for its group and under a recursive
// one): it is not said.
class ScriptsReadOnce {
public:
    ScriptsReadOnce();
    ~ScriptsReadOnce();
    ScriptsReadOnce(const ScriptsReadOnce&) = delete;
    ScriptsReadOnce& operator=(const ScriptsReadOnce&) = delete;
};

// A stream over a part of a file on disk (an entry of the engine's zips):
// one zip listed as two locations (flat and recursive) reaches its entries
// through both, and its entry streams say which file and part they read, so
// that a script among them is parsed once as a folder's file is.
class StreamOfFilePart {
public:
    virtual ~StreamOfFilePart() = default;
    // The file on disk, as it was opened.
    virtual std::string fileOnDisk() const = 0;
    // The part within it, as the file stores it; empty once the stream is
    // closed.
    virtual std::string partName() const = 0;
};

// Asked by the engine's loading listener of each stream OGRE opened without
// a resource: true when it is a script being opened for parsing that was
// parsed before in the pass; the stream is then an empty one of its name.
bool scriptReadBefore(Ogre::DataStreamPtr& stream);

}  // namespace qv::ogre
