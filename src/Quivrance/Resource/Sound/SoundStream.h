#pragma once
#include <AL/al.h>

#include <memory>
#include <string>
#include <vector>

#include "Quivrance/Resource/Sound/OggFile.h"

namespace qv::core::sound {

// The owner of a stream (a play list or a dialog), told when the stream has
// run out of data; the stream is then already stopped and rewound.
class StreamNotifierInterface {
public:
    virtual ~StreamNotifierInterface() = default;
    virtual void streamEnded() = 0;
};

// One long sound file played through two alternating OpenAL buffers, each
// holding `frequency` 16-bit samples (one second mono, half a second stereo).
class SoundStream {
public:
    explicit SoundStream(const std::string& fileName);
    ~SoundStream();
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;

    void play();
    void pause();
    // Stops, drops the source, rewinds and refills both buffers.
    void stop();
    void createSource();
    // Sets minimum, maximum and gain to `gain` so OpenAL's clamp keeps it.
    void applyGain();
    // Seconds played since the last stop: every finished buffer counts whole.
    long double position() const;
    // One refill step (once per frame).
    void update();

    ALenum format() const { return file.format(); }
    int frequency() const { return file.frequency(); }
    ALuint source() const { return sourceName; }
    ALuint buffer(int index) const { return buffers[index]; }

    StreamNotifierInterface* notifier = nullptr;
    bool playing = false;
    float gain = 1.0f;
    float pitch = 1.0f;
    int processedBuffers = 0;

private:
    // Bytes uploaded into buffer (0: left as it was).
    std::size_t fillBuffer(int index);
    void fillBoth();
    int indexOf(ALuint buffer) const { return buffer == buffers[0] ? 0 : 1; }

    OggFile file;
    ALuint buffers[2] = {0, 0};
    // OpenAL refuses to queue a buffer that never received data next to
    // one that did, so only buffers holding data are queued.
    bool holdsData[2] = {false, false};
    ALuint sourceName = 0;
    std::vector<char> block;
};

// The process-wide stream registry: ids from 1, never reused, 0 = none.
// createStream lets OGRE's file-not-found exception and the refusal of a
// file past the size bound through.
int createStream(const std::string& fileName);
void destroyStream(int id);
SoundStream* getStream(int id);
// Refills every stream; a streamEnded handler may destroy and create streams.
void updateStreams();
// Unknown ids are ignored.
void setStreamPitch(int id, float pitch);
void destroyAllStreams();
// Ids of the registered streams, ascending (tests and statistics).
std::vector<int> streamIds();

// AL_INITIAL and AL_STOPPED 0, AL_PLAYING 1, AL_PAUSED 2, anything else 3.
int sourceState(ALuint source);
bool resourceExistsInAnyGroup(const std::string& name);
// Decodes the whole file into one new buffer (empty when the file holds no
// samples). A file missing, larger than soundSizeLimits().fileBytes, that the
// decoder cannot open, or decoding to more than soundSizeLimits().decodedBytes
// is refused with an exception naming it; no buffer is made then.
ALuint loadSoundBuffer(const std::string& fileName);

// Opens the default device, creates a context and makes it current. On
// failure shows the localised "TXT_SND_ERR" message and throws it as a
// std::runtime_error, followed by kSoundlessLaunchHint in parentheses (the
// error ends the launch: its line says how to launch without a sound
// device). deviceName null is the system's default device.
void openSoundDevice(const char* deviceName = nullptr);
inline constexpr const char* kSoundlessLaunchHint =
    "on a machine without a sound device, ALSOFT_DRIVERS=null in the environment plays to no device";
// Starts opening the default device and creating its context on a thread of
// its own (OpenAL zeroes several megabytes for its voices); the next
// openSoundDevice of the default device takes that result, and so opens
// nothing itself. A result nobody takes is closed at exit.
void prepareSoundDevice();
// Makes no context current, destroys the current context and closes its device.
void closeSoundDevice();

}  // namespace qv::core::sound
