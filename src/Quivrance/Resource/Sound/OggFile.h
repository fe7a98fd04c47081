#pragma once
#include <AL/al.h>
#include <OGRE/OgreDataStream.h>
#include <vorbis/vorbisfile.h>

#include <cstddef>
#include <string>

namespace qv::core::sound {

// The file a sound name really opens: the extension is replaced by ".ogg"
// (music.wav -> music.ogg, a.b.c -> a.b.ogg, name -> name.ogg).
std::string oggFileName(const std::string& name);

// An Ogg Vorbis file found through OGRE's resource groups ("General" first,
// then every other group), held whole in memory and decoded with vorbisfile
// into 16-bit signed little-endian PCM. A name found nowhere raises OGRE's
// file-not-found exception; data the decoder cannot open gives a file with format and frequency 0 that decodes nothing, whose
// openFailure() says why.
class OggFile {
public:
    explicit OggFile(const std::string& name);
    ~OggFile();
    OggFile(const OggFile&) = delete;
    OggFile& operator=(const OggFile&) = delete;

    bool isOpen() const { return opened; }
    ALenum format() const { return alFormat; }
    int frequency() const { return rate; }
    const std::string& fileName() const { return name; }
    // Why the decoder refused the data ("" when it opened), naming the file.
    const std::string& openFailure() const { return failure; }

    // Up to length bytes of PCM; 0 at the end of the data or on a decoder error.
    std::size_t read(char* buffer, std::size_t length);
    // Back to the first sample.
    void rewind();

private:
    std::string name;
    Ogre::DataStreamPtr data;
    OggVorbis_File decoder{};
    bool opened = false;
    ALenum alFormat = 0;
    int rate = 0;
    std::string failure;
};

}  // namespace qv::core::sound
