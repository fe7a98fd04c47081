#pragma once
#include <AL/al.h>
#include <OGRE/OgreDataStream.h>
#include <vorbis/vorbisfile.h>

#include <cstddef>
#include <string>
#include <vector>

namespace qv::core::sound {

// What one sound may take in memory. A sound file is held whole while it
// plays (a zip entry may claim a thousand times its packed size), and a sound
// template decodes its file whole into one buffer (a few packed megabytes of
// silence make hours of samples); past either bound the sound is refused.
struct SoundSizeLimits {
    std::size_t fileBytes = std::size_t(64) << 20;
    std::size_t decodedBytes = std::size_t(128) << 20;
};
// The bounds in force; tests lower them to keep their fixtures small.
SoundSizeLimits& soundSizeLimits();
// "64 MiB" for whole mebibytes, "1000 bytes" otherwise.
std::string byteCountText(std::size_t bytes);

// The file a sound name really opens: the extension is replaced by ".ogg"
// (music.wav -> music.ogg, a.b.c -> a.b.ogg, name -> name.ogg).
std::string oggFileName(const std::string& name);

// The sample rates the game plays, in Hz: a file's header may claim any
// rate, and a stream holds one second of samples per buffer.
constexpr long kMinSampleRate = 1000;
constexpr long kMaxSampleRate = 192000;

// An Ogg Vorbis file found through OGRE's resource groups ("General" first,
// then every other group), held whole in memory and decoded with vorbisfile
// into 16-bit signed little-endian PCM. A name found nowhere raises OGRE's
// file-not-found exception and a file larger than the bound a
// std::runtime_error naming the file and the bound; a file whose reading
// fails (a zip entry found damaged), data the decoder cannot open, a link
// whose sample rate is outside kMinSampleRate to kMaxSampleRate, or links
// of different rates give a file with format and frequency 0 that decodes
// nothing, whose openFailure() says why.
//
// OpenAL plays mono and stereo: the samples are mono when the first link is,
// stereo otherwise. Links of more channels are mixed down (each output
// channel the mean of the channels on its side, centre channels counting on
// both, the low-frequency channel left out), and a chained file's links of
// another channel count are mixed into the first one's format.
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
    // Why the file was refused ("" when it opened), naming the file.
    const std::string& openFailure() const { return failure; }
    // The same without the file's name ("is not a readable ...").
    const std::string& openProblem() const { return problem; }

    // Up to length bytes of PCM; 0 at the end of the data or on a decoder error.
    std::size_t read(char* buffer, std::size_t length);
    // Back to the first sample.
    void rewind();

private:
    void refuse(const std::string& why);
    // Whether some link's channel count differs from the output's.
    bool linksNeedMixing();
    std::size_t readMixed(char* buffer, std::size_t length);

    std::string name;
    std::vector<unsigned char> bytes;
    // Reads bytes; the decoder reads through it.
    Ogre::DataStreamPtr data;
    OggVorbis_File decoder{};
    bool opened = false;
    ALenum alFormat = 0;
    int rate = 0;
    int outputChannels = 0;
    bool mixing = false;
    std::string failure;
    std::string problem;
};

}  // namespace qv::core::sound
