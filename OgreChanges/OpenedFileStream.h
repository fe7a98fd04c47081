#pragma once
#include <OGRE/OgreDataStream.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Files/ConfinedFiles.h"

namespace qv::ogre {

// A stream of a file the game's folder archive opened itself, by its
// descriptor (Platform/Files/ConfinedFiles.h): read as OGRE's own file
// streams read it, buffered, its size the one the opening found. Named as
// the archive names its streams (its folder and the name on disk), so that
// the opened-files recorder finds the file there.
class OpenedFileStream : public Ogre::DataStream {
public:
    OpenedFileStream(const Ogre::String& name, qv::platform::ConfinedFile file);
    ~OpenedFileStream() override;

    size_t read(void* buffer, size_t count) override;
    void skip(long count) override;
    void seek(size_t position) override;
    size_t tell() const override;
    bool eof() const override;
    void close() override;

    // Where the file lies, with no link on its way, as it was opened.
    const std::string& realPath() const { return fileRealPath; }

private:
    qv::platform::OwnedDescriptor descriptor;
    std::string fileRealPath;
    size_t position = 0;
    // The bytes of the file from bufferedFrom on, read ahead for small reads.
    std::vector<char> buffered;
    size_t bufferedFrom = 0;
    // Where a read found the file's end before its size (cut since it was
    // opened): the stream ends there, so readers looping to eof() end.
    size_t cutAt = SIZE_MAX;
};

}  // namespace qv::ogre
