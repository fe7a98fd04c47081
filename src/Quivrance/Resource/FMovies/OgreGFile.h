#pragma once
// A movie-player file over one of OGRE's data streams: the movie player reads
// movie files, and everything they load, through OGRE's resource groups (and
// so through the game's archives and packages). Read-only.
//
// Seek and LSeek honour their origin and BytesAvailable answers what is left
// after the position: the movie player's zlib reader steps back with a
// relative seek and its JPEG reader sizes its reads from BytesAvailable, so
// a seek that ignored the origin would break compressed movies.
//
// A read that fails (a damaged zip entry) is a data error naming the file,
// and that read and every later one answer -1.

#include "Gmv/Kernel/GFile.h"

#include <OGRE/OgreDataStream.h>

#include <string>

namespace qv::resource {

class OgreGFile : public GFile {
public:
    explicit OgreGFile(Ogre::DataStreamPtr stream);
    ~OgreGFile() override;

    const char* GetFilePath() override;
    bool IsValid() override;
    bool IsWritable() override { return false; }
    int Tell() override;
    SInt64 LTell() override;
    int GetLength() override;
    SInt64 LGetLength() override;
    int GetErrorCode() override { return 0; }
    int Write(const UByte*, int) override { return 0; }
    int Read(UByte* buffer, int count) override;
    int SkipBytes(int count) override;
    int BytesAvailable() override;
    bool Flush() override { return false; }
    int Seek(int offset, int origin = Seek_Set) override;
    SInt64 LSeek(SInt64 offset, int origin = Seek_Set) override;
    bool ChangeSize(int) override { return false; }
    int CopyFromStream(GFile*, int) override { return 0; }
    bool Close() override;

private:
    Ogre::DataStreamPtr stream;
    std::string path;
    // A read threw (said once): every later read is an error.
    bool readFailed = false;
};

}  // namespace qv::resource
