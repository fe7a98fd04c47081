/*
 * Plays long sound files by streaming them through two OpenAL buffers that are refilled as the
 * source finishes them, and keeps every stream in a process-wide map keyed by increasing ids. A
 * stream decodes into both buffers when built and after each stop; its source is created only on
 * play and queues only buffers that hold data. update, run once per frame through updateStreams,
 * refills the processed buffers and restarts a starved source. When nothing is left queued, it
 * stops the stream and tells its notifier. Callers reach streams by id, so a destroyed stream
 * simply looks up as null.
 */
#include "Quivrance/Resource/Sound/SoundStream.h"

#include <map>

#include "Quivrance/Core/ErrorReport.h"

namespace qv::core::sound {

namespace {

// lastId is incremented before use, so the first id is 1 and an erased id is never handed out
// again.
struct Registry {
    std::map<int, std::unique_ptr<SoundStream>> streams;
    int lastId = 0;
};

Registry& registry() {
    // Streams left at exit are destroyed with the registry.
    static Registry instance;
    return instance;
}

}  // namespace

SoundStream::SoundStream(const std::string& fileName) : file(fileName) {
    // A stream of a file that was refused still exists: its owner (a play
    // list moving on, a dialog with its subtitles) carries on with silence,
    // and the game's author is told, as for a sound template's file.
    if (!file.isOpen())
        qv::core::reportDataError(file.fileName(), "the sound file " + file.openProblem() + "; it plays silence");
    // The block holds frequency 16-bit samples, i.e. frequency * 2 bytes: at 44100 Hz that is
    // 88200 bytes. A frequency of 0 leaves the block empty, and fillBuffer then uploads nothing.
    block.resize(std::size_t(file.frequency()) * 2);
    alGenBuffers(2, buffers);
    fillBoth();
}

// The source is stopped and detached from its buffers before the buffers are deleted, because
// OpenAL refuses to delete buffers still queued on a source.
SoundStream::~SoundStream() {
    if (sourceName) {
        alSourceStop(sourceName);
        alSourcei(sourceName, AL_BUFFER, 0);
        alDeleteSources(1, &sourceName);
    }
    alDeleteBuffers(2, buffers);
}

// Reads the next block into the buffer. At the end of the data the buffer keeps its old samples
// but is marked as holding none, so createSource will not queue it.
std::size_t SoundStream::fillBuffer(int index) {
    std::size_t bytes = block.empty() ? 0 : file.read(block.data(), block.size());
    if (bytes > 0) alBufferData(buffers[index], file.format(), block.data(), ALsizei(bytes), file.frequency());
    holdsData[index] = bytes > 0;
    return bytes;
}

void SoundStream::fillBoth() {
    fillBuffer(0);
    fillBuffer(1);
}

// A source exists only between play and stop, so the first play and every play after a stop create
// a fresh one.
void SoundStream::play() {
    playing = true;
    if (!sourceName) createSource();
    alSourcePlay(sourceName);
}

void SoundStream::pause() {
    playing = false;
    if (sourceName) alSourcePause(sourceName);
}

// The source is deleted rather than only stopped, so the next play queues the refilled buffers
// from the start. Rewinding, refilling and zeroing processedBuffers make position() start again at
// 0.
void SoundStream::stop() {
    playing = false;
    if (!sourceName) return;
    alSourceStop(sourceName);
    alSourcei(sourceName, AL_BUFFER, 0);
    alDeleteSources(1, &sourceName);
    sourceName = 0;
    file.rewind();
    fillBoth();
    processedBuffers = 0;
}

// A new source starts with OpenAL's defaults, so the stored pitch and gain are applied again here.
void SoundStream::createSource() {
    if (sourceName) return;
    alGenSources(1, &sourceName);
    for (int i = 0; i < 2; ++i)
        if (holdsData[i]) alSourceQueueBuffers(sourceName, 1, &buffers[i]);
    alSourcef(sourceName, AL_PITCH, pitch);
    applyGain();
}

void SoundStream::applyGain() {
    if (!sourceName) return;
    alSourcef(sourceName, AL_MIN_GAIN, gain);
    alSourcef(sourceName, AL_MAX_GAIN, gain);
    alSourcef(sourceName, AL_GAIN, gain);
}

long double SoundStream::position() const {
    if (!sourceName) return 0;
    ALfloat offset = 0;
    alGetSourcef(sourceName, AL_SEC_OFFSET, &offset);
    long double perBuffer = file.format() == AL_FORMAT_MONO16 ? 1.0L : 2.0L;
    return processedBuffers / perBuffer + offset;
}

void SoundStream::update() {
    if (!playing || !sourceName) return;
    ALint state = 0, processed = 0;
    alGetSourcei(sourceName, AL_SOURCE_STATE, &state);
    alGetSourcei(sourceName, AL_BUFFERS_PROCESSED, &processed);
    // Counted before unqueuing, so position() includes buffers that will not be requeued at the
    // end of the file.
    processedBuffers += processed;
    for (ALint i = 0; i < processed; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(sourceName, 1, &buffer);
        // A buffer is requeued only if new data was read, so the queue drains once the file is
        // used up.
        if (fillBuffer(indexOf(buffer)) > 0) alSourceQueueBuffers(sourceName, 1, &buffer);
    }
    // Nothing left to play: the data is used up (or never decoded at all).
    ALint queued = 0;
    alGetSourcei(sourceName, AL_BUFFERS_QUEUED, &queued);
    if (queued == 0) {
        stop();
        // The handler may destroy this stream: nothing of it is touched after.
        if (notifier) notifier->streamEnded();
        return;
    }
    // The state was read before the refill: a source that ran dry before this frame's refill has
    // stopped and is started again here.
    if (playing && state != AL_PLAYING) alSourcePlay(sourceName);
}

// The stream is built before an id is taken, so a constructor that throws uses up no id.
int createStream(const std::string& fileName) {
    auto stream = std::make_unique<SoundStream>(fileName);
    Registry& streams = registry();
    int id = ++streams.lastId;
    streams.streams[id] = std::move(stream);
    return id;
}

void destroyStream(int id) { registry().streams.erase(id); }

SoundStream* getStream(int id) {
    auto found = registry().streams.find(id);
    return found == registry().streams.end() ? nullptr : found->second.get();
}

// Iterates a copy of the ids and looks each one up again, because a streamEnded handler may
// destroy or create streams during the loop. A destroyed stream is skipped, and a new one is first
// updated on the next call.
void updateStreams() {
    for (int id : streamIds())
        if (SoundStream* stream = getStream(id)) stream->update();
}

// The pitch is stored so a later createSource applies it, and it is set on the live source if
// there is one.
void setStreamPitch(int id, float pitch) {
    SoundStream* stream = getStream(id);
    if (!stream) return;
    stream->pitch = pitch;
    if (stream->source()) alSourcef(stream->source(), AL_PITCH, pitch);
}

// Each stream's destructor frees its source and buffers.
void destroyAllStreams() { registry().streams.clear(); }

std::vector<int> streamIds() {
    std::vector<int> ids;
    for (const auto& entry : registry().streams) ids.push_back(entry.first);
    return ids;
}

}  // namespace qv::core::sound
