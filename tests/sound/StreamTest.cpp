/*
 * Google Test cases for the low-level Ogg and OpenAL layer under the sounds. They cover mapping a
 * name to its .ogg file, decoding a whole file into one buffer, and streams that are created by
 * integer id and fill two half-second buffers. The stream tests pump the sound manager until
 * buffers are refilled or the end notifier fires. Undecodable and missing files are checked too.
 * The last two tests open sound devices and restore the previous OpenAL context afterwards.
 */
#include <AL/al.h>
#include <AL/alc.h>
#include <OGRE/OgreException.h>

#include "Quivrance/Core/LocalizationManager.h"
#include "Quivrance/Core/Utf16.h"
#include "Quivrance/Resource/Sound/SoundStream.h"
#include "sound/SoundTestEnvironment.h"

using namespace qv::core::sound;

namespace {

class SoundStreamTest : public ::testing::Test {
protected:
    void SetUp() override { qvtest::ensureSoundEngine(); }
};

ALint bufferSize(ALuint buffer) {
    // -1 until the query writes it, so a failed read stays apart from an empty buffer.
    ALint size = -1;
    alGetBufferi(buffer, AL_SIZE, &size);
    return size;
}

// Counts end notifications, so a test can check that a stream reports its end once per
// playthrough.
struct EndCounter : StreamNotifierInterface {
    int ended = 0;
    void streamEnded() override { ++ended; }
};

TEST(OggFileNameTest, ExtensionIsReplacedByOgg) {
    const std::pair<const char*, const char*> cases[] = {
        {"music.wav", "music.ogg"}, {"a.b.c", "a.b.ogg"}, {"plain", "plain.ogg"}, {"x.ogg", "x.ogg"}};
    // Only the last extension is replaced: "a.b.c" becomes "a.b.ogg". A name with no dot gets
    // ".ogg" appended, and an .ogg name is kept.
    for (const auto& c : cases) EXPECT_EQ(oggFileName(c.first), c.second) << c.first;
}

TEST_F(SoundStreamTest, WholeFileDecodesIntoOneBuffer) {
    qvtest::addOgg("whole.ogg", 1, 22050, 0.5);
    // The name's extension does not matter: the .ogg file is opened.
    ALuint buffer = loadSoundBuffer("whole.wav");
    ASSERT_NE(buffer, 0u);
    // 0.5 s at 22050 Hz mono is 11025 samples of 2 bytes, 22050 bytes.
    EXPECT_EQ(bufferSize(buffer), 11025 * 2);
    ALint channels = 0, frequency = 0;
    alGetBufferi(buffer, AL_CHANNELS, &channels);
    alGetBufferi(buffer, AL_FREQUENCY, &frequency);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(frequency, 22050);
    alDeleteBuffers(1, &buffer);
}

TEST_F(SoundStreamTest, StreamFillsTwoBuffersOfOneSecondOfSamples) {
    qvtest::addOgg("long_stereo.ogg", 2, 8000, 3.0);
    int id = createStream("long_stereo.ogg");
    SoundStream* stream = getStream(id);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->format(), AL_FORMAT_STEREO16);
    EXPECT_EQ(stream->frequency(), 8000);
    // frequency 16-bit samples per buffer: half a second of stereo.
    EXPECT_EQ(bufferSize(stream->buffer(0)), 16000);
    EXPECT_EQ(bufferSize(stream->buffer(1)), 16000);
    // Position counts from the start of the file and is 0 before any play.
    EXPECT_EQ(stream->position(), 0.0L);

    stream->gain = 2.0f;
    stream->play();
    ASSERT_NE(stream->source(), 0u);
    ALint queued = 0;
    alGetSourcei(stream->source(), AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(queued, 2);
    ALfloat gain = 0, minGain = 0, maxGain = 0;
    alGetSourcef(stream->source(), AL_GAIN, &gain);
    alGetSourcef(stream->source(), AL_MIN_GAIN, &minGain);
    alGetSourcef(stream->source(), AL_MAX_GAIN, &maxGain);
    // The gain field is copied into the source's gain and pinned there by equal minimum and
    // maximum gains.
    EXPECT_EQ(gain, 2.0f);
    EXPECT_EQ(minGain, 2.0f);
    EXPECT_EQ(maxGain, 2.0f);

    // Refilled buffers keep the source fed past the first two.
    ASSERT_TRUE(qvtest::pumpUntil([&] { return stream->processedBuffers >= 3; }));
    // Three processed buffers of half a second each make 1.5 s, so the position is past 1.4.
    EXPECT_GT(stream->position(), 1.4L);
    EXPECT_TRUE(stream->playing);

    stream->stop();
    EXPECT_EQ(stream->source(), 0u);
    // Stopping frees the source and rewinds: position and processed count both go back to 0.
    EXPECT_EQ(stream->position(), 0.0L);
    EXPECT_EQ(stream->processedBuffers, 0);
    destroyStream(id);
    EXPECT_EQ(getStream(id), nullptr);
}

TEST_F(SoundStreamTest, IdsGrowAndAreNeverReused) {
    qvtest::addOgg("ids.ogg", 1, 8000, 0.1);
    int first = createStream("ids.ogg");
    destroyStream(first);
    int second = createStream("ids.ogg");
    // Ids come in sequence, so the freed id is not handed out again.
    EXPECT_EQ(second, first + 1);
    destroyStream(second);
    destroyStream(second);  // unknown ids do nothing
    EXPECT_EQ(getStream(0), nullptr);
}

TEST_F(SoundStreamTest, ShortStreamEndsOnceAndRewinds) {
    qvtest::addOgg("short.ogg", 1, 8000, 0.1);
    int id = createStream("short.ogg");
    SoundStream* stream = getStream(id);
    EndCounter counter;
    stream->notifier = &counter;
    stream->play();
    ASSERT_TRUE(qvtest::pumpUntil([&] { return counter.ended > 0; }));
    // Two extra pumps after the end, to show the end is not reported again while the stream sits
    // stopped.
    qvtest::pumpOnce(0.02f);
    qvtest::pumpOnce(0.02f);
    EXPECT_EQ(counter.ended, 1);
    EXPECT_FALSE(stream->playing);
    EXPECT_EQ(stream->source(), 0u);
    // Rewound and refilled: it plays again from the start.
    EXPECT_EQ(bufferSize(stream->buffer(0)), 800 * 2);
    stream->play();
    ASSERT_TRUE(qvtest::pumpUntil([&] { return counter.ended == 2; }));
    // Cleared before the local counter goes out of scope, so the stream keeps no pointer to it.
    stream->notifier = nullptr;
    destroyStream(id);
}

TEST_F(SoundStreamTest, StopWithoutSourceLeavesDecoderAlone) {
    qvtest::addOgg("nosource.ogg", 1, 8000, 0.5);
    int id = createStream("nosource.ogg");
    SoundStream* stream = getStream(id);
    // Stop on a stream that never played must not touch the decoder or leave it playing.
    stream->stop();
    EXPECT_EQ(stream->source(), 0u);
    EXPECT_FALSE(stream->playing);
    destroyStream(id);
}

TEST_F(SoundStreamTest, UndecodableFileIsRefusedAsBufferAndPlaysSilenceAsStream) {
    qvtest::addFile("junk.ogg", "this is not an ogg file at all");
    try {
        // As a buffer, an undecodable file is an exception naming the file.
        loadSoundBuffer("junk.ogg");
        ADD_FAILURE() << "decoded into a buffer";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("junk.ogg is not a readable Ogg Vorbis file"), std::string::npos)
            << error.what();
    }

    // Said on the error stream, as the template's refusal is said to its script.
    testing::internal::CaptureStderr();
    // As a stream, the same file does not throw. It reports on stderr and plays silence, with
    // format and frequency 0.
    int id = createStream("junk.ogg");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in junk.ogg: the sound file is not a readable Ogg Vorbis file (vorbisfile error -132); "
              "it plays silence\n");
    SoundStream* stream = getStream(id);
    EXPECT_EQ(stream->format(), 0);
    EXPECT_EQ(stream->frequency(), 0);
    EndCounter counter;
    stream->notifier = &counter;
    stream->play();
    // The silent stream still reaches its end and notifies once.
    ASSERT_TRUE(qvtest::pumpUntil([&] { return counter.ended == 1; }));
    stream->notifier = nullptr;
    destroyStream(id);
}

TEST_F(SoundStreamTest, MissingFileRaisesFileNotFound) {
    EXPECT_THROW(createStream("nowhere.ogg"), Ogre::FileNotFoundException);
    EXPECT_THROW(loadSoundBuffer("nowhere"), Ogre::FileNotFoundException);
    // The lookup sees files written through addOgg, which re-indexes the folder.
    EXPECT_FALSE(resourceExistsInAnyGroup("nowhere.ogg"));
    qvtest::addOgg("somewhere.ogg", 1, 8000, 0.1);
    EXPECT_TRUE(resourceExistsInAnyGroup("somewhere.ogg"));
}

TEST_F(SoundStreamTest, SourceStateOfUnplayedSourceIsZero) {
    ALuint source = 0;
    alGenSources(1, &source);
    // A source generated but never played reads as 0 here.
    EXPECT_EQ(sourceState(source), 0);
    alDeleteSources(1, &source);
}

TEST_F(SoundStreamTest, NoDeviceShowsLocalisedMessageAndThrows) {
    auto* localization = qv::core::LocalizationManager::getInstance();
    std::string text = qv::core::utf16ToUtf8(localization->translate(std::string("TXT_SND_ERR")));
    std::string caption = qv::core::utf16ToUtf8(localization->translate(std::string("TXT_TITLE_036")));
    // If the key came back unchanged, no translation was loaded and the comparisons below would
    // prove nothing.
    ASSERT_NE(text, "TXT_SND_ERR");
    testing::internal::CaptureStderr();
    try {
        openSoundDevice("no such sound device");
        // Ends the capture before failing, so stderr is not left redirected.
        testing::internal::GetCapturedStderr();
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        std::string shown = testing::internal::GetCapturedStderr();
        EXPECT_EQ(error.what(), text + " (on a machine without a sound device, ALSOFT_DRIVERS=null in the "
                                       "environment plays to no device)");
        // The caption and text are shown on stderr as well as carried in the exception.
        EXPECT_NE(shown.find(caption + ": " + text), std::string::npos) << shown;
    }
}

// A default device opened ahead is taken by the next open of the default
// device, never by an open of a named one.
TEST_F(SoundStreamTest, ADeviceOpenedAheadServesOnlyTheDefaultDevice) {
    // The context current before the test, put back at the end so later tests keep their device.
    ALCcontext* before = alcGetCurrentContext();
    prepareSoundDevice();
    testing::internal::CaptureStderr();
    EXPECT_THROW(openSoundDevice("no such sound device"), std::runtime_error);
    testing::internal::GetCapturedStderr();
    // The failed named open leaves the current context as it was, and the device opened ahead
    // stays unused.
    EXPECT_EQ(alcGetCurrentContext(), before);

    // The default open takes the device prepared ahead and makes a new context current.
    openSoundDevice();
    ALCcontext* opened = alcGetCurrentContext();
    ASSERT_NE(opened, nullptr);
    EXPECT_NE(opened, before);
    ALuint source = 0;
    alGenSources(1, &source);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    alDeleteSources(1, &source);
    closeSoundDevice();
    alcMakeContextCurrent(before);
}

}  // namespace
