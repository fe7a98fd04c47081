/*
 * Google Test cases for sound templates and the sounds made from them. Each description is added
 * to the shared in-memory archive under an identifier of its own. It is then read back through the
 * sound manager or through Lua, and the test checks the parsed fields, the OpenAL source state and
 * the error text. The fixture brings the sound engine up once and writes the shared Ogg tones
 * once. It resets the manager after every test. A few tests add files, sockets, zip packages or
 * lowered size limits to see how unusual inputs are refused.
 */
#include <AL/al.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include <OGRE/OgreException.h>
#include <OGRE/OgreResourceGroupManager.h>

#include "Quivrance/Resource/Sound/Sound.h"
#include "Quivrance/Resource/Sound/SoundManager.h"
#include "Quivrance/Resource/Sound/SoundStream.h"
#include "sound/SoundTestEnvironment.h"
#include "tests/support/ScratchDirectory.h"
#include "tools/ArchiveBuilder/ZipWriter.h"
#include "tests/support/DeepXml.h"

using qv::core::Handle;
using qv::resource::Sound;
using qv::resource::SoundManager;
using qv::resource::SoundTemplate;

namespace {

// Wraps description children in the template root element; for example "<gain>1</gain>" becomes
// "<soundTemplate><gain>1</gain></soundTemplate>".
std::string templateXml(const std::string& children) { return "<soundTemplate>" + children + "</soundTemplate>"; }

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine set-up is idempotent, so every test can call it.
        qvtest::ensureSoundEngine();
        // Function-local static, so beep.ogg and hum.ogg are written once per process and every
        // later test reuses them from the shared folder.
        static bool files = false;
        if (!files) {
            files = true;
            qvtest::addOgg("beep.ogg", 1, 8000, 0.1);
            qvtest::addOgg("hum.ogg", 1, 8000, 0.2);
        }
    }
    // The archive and sound folder are process-wide and outlive this reset, which is why every
    // test adds descriptions under identifiers no other test uses.
    void TearDown() override { SoundManager::getInstance()->reset(); }
    SoundManager* manager() { return SoundManager::getInstance(); }
};

ALfloat sourceFloat(ALuint source, ALenum parameter) {
    // Starts at -1 so that a query which leaves the value untouched does not read as a real 0.
    ALfloat value = -1;
    alGetSourcef(source, parameter, &value);
    return value;
}

TEST_F(SoundTest, TemplateDescriptionsFillDefaults) {
    struct Case {
        const char* identifier;
        std::string children;
        float gain, pan, pitch, variance;
        bool loop;
    };
    // For tpl_full, " -0.5x" reads as -0.5 from its leading number and adds nothing to stderr. For
    // tpl_defaults, the absent fields take gain 1, pan 0, pitch 1 and variance 0.
    const Case cases[] = {
        {"tpl_full", "<soundName>beep.wav</soundName><gain>0.8</gain><loop>true</loop><pan> -0.5x</pan>"
                     "<pitch>1.2</pitch><variance>0.1</variance>",
         0.8f, -0.5f, 1.2f, 0.1f, true},
        {"tpl_defaults", "<soundName>beep</soundName><loop>false</loop>", 1.0f, 0.0f, 1.0f, 0.0f, false},
        // The loop is on for "true" alone; any other text but "false" is said.
        {"tpl_loop_case", "<soundName>beep</soundName><loop>True</loop><gain>abc</gain>", 0.0f, 0.0f, 1.0f, 0.0f,
         false},
        // Leading decimal numbers only: no number at all reads as 0, said;
        // one OpenAL cannot take is said and gives the default.
        {"tpl_hostile", "<soundName>beep</soundName><gain>nan</gain><pan>0x10</pan><pitch>-2</pitch>"
                        "<variance>1.5</variance>",
         0.0f, 0.0f, 1.0f, 0.0f, false},
    };
    // Stderr is captured across all cases and compared once, so the messages must come in case
    // order, and the first two cases must print nothing.
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        qvtest::archive().add(c.identifier, 16, templateXml(c.children));
        Handle<SoundTemplate> t = manager()->getSoundTemplate(c.identifier);
        EXPECT_FLOAT_EQ(t->gain, c.gain) << c.identifier;
        EXPECT_FLOAT_EQ(t->pan, c.pan) << c.identifier;
        EXPECT_FLOAT_EQ(t->pitch, c.pitch) << c.identifier;
        EXPECT_FLOAT_EQ(t->pitchVariance, c.variance) << c.identifier;
        EXPECT_EQ(t->loop, c.loop) << c.identifier;
        ALint size = 0;
        alGetBufferi(t->buffer, AL_SIZE, &size);
        // beep.ogg is mono at 8000 Hz for 0.1 s: 800 samples of 2 bytes each, 1600 bytes, whatever
        // the template's other values are.
        EXPECT_EQ(size, 800 * 2) << c.identifier;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in sound template tpl_loop_case: gain 'abc' is not a number; it reads as 0\n"
              "Data error in sound template tpl_loop_case: loop 'True' is neither true nor false; it reads as false\n"
              "Data error in sound template tpl_hostile: gain 'nan' is not a number; it reads as 0\n"
              "Data error in sound template tpl_hostile: pitch -2 is not within 0 to 1e+06; it reads as 1\n"
              "Data error in sound template tpl_hostile: variance 1.5 is not within 0 to 1; it reads as 0\n");
}

// A package's link runs through its items: a sound template whose file is
// missing ends it there, naming the template, the file and the script's
// line, while the items before stay linked and the template stays linked
// without sound, so the package's next link goes on past it.
TEST_F(SoundTest, APackageWhoseSoundTemplateLacksItsFileFailsItsLinkThere) {
    // Only beep.ogg and hum.ogg exist, so the middle template's thud file cannot be found.
    qvtest::archive().add("tpl_before", 16, templateXml("<soundName>beep.wav</soundName>"));
    qvtest::archive().add("tpl_gone", 16, templateXml("<soundName>thud.wav</soundName>"));
    qvtest::archive().add("tpl_after", 16, templateXml("<soundName>hum.wav</soundName>"));
    qvtest::archive().add("pkg_sounds", 5,
                          "<package><identifier>tpl_before</identifier><identifier>tpl_gone</identifier>"
                          "<identifier>tpl_after</identifier></package>");
    // The expected ":2:" is the chunk's second line, the link() call. The error names the template
    // and the .ogg name derived from thud.wav.
    const std::string error = qvtest::luaError("local level = PackageManager.get('pkg_sounds')\nlevel:link()");
    EXPECT_NE(error.find(":2: Sound 'tpl_gone': sound template tpl_gone: Cannot locate sound file thud.ogg"),
              std::string::npos)
        << error;
    // Linking stopped at tpl_gone, so tpl_after is not linked yet.
    EXPECT_EQ(manager()->linkedSoundTemplateIdentifiers(), std::vector<std::string>({"tpl_before", "tpl_gone"}));
    EXPECT_EQ(manager()->getSoundTemplate("tpl_gone")->buffer, 0u);
    // The second link succeeds because tpl_gone is already linked without sound and is passed
    // over. The list below is in alphabetical order, not link order.
    EXPECT_EQ(qvtest::luaError("PackageManager.get('pkg_sounds'):link()"), "");
    EXPECT_EQ(manager()->linkedSoundTemplateIdentifiers(),
              std::vector<std::string>({"tpl_after", "tpl_before", "tpl_gone"}));
    // Unlinks so the templates do not stay linked for later tests that share the manager.
    qvtest::luaError("PackageManager.get('pkg_sounds'):unlink()");
}

// What a template's name leads to may be no sound (damaged, missing), or no
// file at all: a FIFO, a folder or a socket under the sound's name was said
// as a missing file ("Cannot locate sound file"); it is said as what it is.
TEST_F(SoundTest, TemplateWhoseFileIsNoSoundIsRefusedNamingItAndKeepsDefaults) {
    std::string oggsThenNoise = "OggS";
    // The Ogg capture signature followed by 3000 bytes of arithmetic noise below 251. The file
    // begins like an Ogg stream but cannot decode.
    for (int i = 0; i < 3000; ++i) oggsThenNoise += char((i * 7919 + 13) % 251);
    const auto inFolder = [](const std::string& name) { return qvtest::soundFolder() + "/" + name; };
    // Set by the socket case and closed once all cases have run.
    int listening = -1;
    struct Case {
        std::string file;
        std::function<void()> make;
        std::string says;
    };
    const std::string unreadable = "is not a readable Ogg Vorbis file";
    const std::string noFile = ", not a file: sounds are read from files only";
    const Case cases[] = {
        {"notes.ogg", [] { qvtest::addFile("notes.ogg", "these are the sound designer's notes, not a sound\n"); },
         unreadable},
        {"empty.ogg", [] { qvtest::addFile("empty.ogg", ""); }, unreadable},
        {"noise.ogg", [&] { qvtest::addFile("noise.ogg", oggsThenNoise); }, unreadable},
        {"gone.ogg", [] {}, "Cannot locate sound file gone.ogg"},
        {"pipe.ogg", [&] { ASSERT_EQ(::mkfifo(inFolder("pipe.ogg").c_str(), 0644), 0); },
         "Sound file pipe.ogg cannot be read: it is a FIFO" + noFile},
        {"folder.ogg", [&] { std::filesystem::create_directory(inFolder("folder.ogg")); },
         "Sound file folder.ogg cannot be read: it is a folder" + noFile},
        {"socket.ogg",
         [&] {
             // The bound socket leaves a socket node named socket.ogg in the sound folder. Binding
             // is what creates that node.
             listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // The path plus its terminating zero must fit sun_path before the strcpy. An ASSERT
             // inside this lambda returns from the lambda only.
             ASSERT_LT(inFolder("socket.ogg").size(), sizeof address.sun_path);
             std::strcpy(address.sun_path, inFolder("socket.ogg").c_str());
             ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
         },
         "Sound file socket.ogg cannot be read: it is a socket" + noFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        c.make();
        const std::string id = "tpl_refused_" + c.file;
        std::string name = c.file;
        // Swaps the last four characters, so for example "pipe.ogg" becomes "pipe.wav". The
        // template names a .wav, and the .ogg is what gets looked up.
        name.replace(name.size() - 4, 4, ".wav");
        qvtest::archive().add(id, 16, templateXml("<soundName>" + name + "</soundName><gain>0.5</gain>"
                                                  "<loop>true</loop><pan>0.3</pan><pitch>1.4</pitch>"
                                                  "<variance>0.2</variance>"));
        // Instantiation from Lua is what reads the file, so the refusal arrives as this chunk's
        // error.
        std::string error = qvtest::luaError("SoundManager.instanciateSoundFromTemplate('" + id + "')");
        EXPECT_NE(error.find(c.file), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;

        // The template stays linked, silent, with none of the description's values.
        Handle<SoundTemplate> t = manager()->getSoundTemplate(id);
        EXPECT_EQ(t->buffer, 0u);
        EXPECT_FLOAT_EQ(t->gain, 1.0f);
        EXPECT_FALSE(t->loop);
        EXPECT_FLOAT_EQ(t->pan, 0.0f);
        EXPECT_FLOAT_EQ(t->pitch, 1.0f);
        EXPECT_FLOAT_EQ(t->pitchVariance, 0.0f);
        // A sound over a silent template can still be built and played; it just never reports
        // playing.
        Handle<Sound> sound(new Sound(t));
        sound->play();
        EXPECT_FALSE(sound->isPlaying());
    }
    ::close(listening);
}

// The bounds lowered for one test, so that fixtures just past them stay small.
class LoweredSoundLimits {
public:
    // Overwrites the process-wide limits only for this object's lifetime.
    LoweredSoundLimits(std::size_t fileBytes, std::size_t decodedBytes) {
        qv::core::sound::soundSizeLimits() = {fileBytes, decodedBytes};
    }
    ~LoweredSoundLimits() { qv::core::sound::soundSizeLimits() = saved; }

private:
    // Member initialisers run before the constructor body, so this copy holds the limits from
    // before the lowering, and the destructor puts them back.
    qv::core::sound::SoundSizeLimits saved = qv::core::sound::soundSizeLimits();
};

TEST_F(SoundTest, SoundsPastTheSizeBoundsAreRefusedNamingFileAndBound) {
    // A deflated entry of zeros in the game's scrambled zip: a kilobyte packed,
    // a mebibyte and a byte once read.
    qvtest::ScratchDirectory packageFolder("qv_sound_package_");
    qv::tools::ZipWriter zip;
    // One mebibyte plus one byte of zeros, which is 1048577 bytes. That is one byte past the file
    // bound of 1 << 20 set below.
    zip.add("zeros.ogg", std::string((std::size_t(1) << 20) + 1, '\0'));
    const std::string package = packageFolder.path() + "/sfx.zip";
    // The zip bytes are scrambled before they are written, and the package is then mounted under
    // its own resource group.
    ASSERT_TRUE(qv::tools::writeFile(package, qv::tools::scrambleBytes(zip.bytes())));
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.addResourceLocation(package, "Zip", "SoundPackage");
    // Mono at 8000 Hz for 1 s: 8000 samples of 2 bytes, 16000 bytes. That is twice the decoded
    // bound of 8000, though the file itself is small.
    qvtest::addOgg("second.ogg", 1, 8000, 1.0);  // 16000 bytes of samples

    LoweredSoundLimits limits(std::size_t(1) << 20, 8000);
    qvtest::archive().add("tpl_zeros", 16, templateXml("<soundName>zeros.wav</soundName>"));
    qvtest::archive().add("tpl_second", 16, templateXml("<soundName>second.wav</soundName>"));
    qvtest::archive().add("tpl_within", 16, templateXml("<soundName>beep.wav</soundName>"));
    // zeros.wav maps to zeros.ogg inside the package. The file-size bound refuses it before any
    // decoding.
    std::string error = qvtest::luaError("SoundManager.instanciateSoundFromTemplate('tpl_zeros')");
    EXPECT_NE(error.find("zeros.ogg is larger than 1 MiB"), std::string::npos) << error;
    error = qvtest::luaError("SoundManager.instanciateSoundFromTemplate('tpl_second')");
    EXPECT_NE(error.find("second.ogg decodes to more than 8000 bytes"), std::string::npos) << error;
    // Streams hold their file whole too.
    EXPECT_THROW(qv::core::sound::createStream("zeros.ogg"), std::runtime_error);
    // 1600 bytes of samples from a file within the bound.
    EXPECT_EQ(qvtest::luaError("SoundManager.instanciateSoundFromTemplate('tpl_within')"), "");
    // Removing the group stops zeros.ogg from being found by later tests.
    groups.destroyResourceGroup("SoundPackage");
}

TEST_F(SoundTest, SourceTakesStoredParametersAndPanPosition) {
    qvtest::archive().add("tpl_params", 16, templateXml("<soundName>hum</soundName><gain>0.8</gain><loop>true</loop>"));
    Handle<Sound> sound = manager()->instanciateSoundFromTemplate("tpl_params");
    // No OpenAL source exists until play(). The pan and pitch set before play are stored and
    // applied when the source is made.
    EXPECT_EQ(sound->source(), 0u);
    sound->setPan(0.5f);
    sound->setPitch(1.5f);
    sound->play();
    ALuint source = sound->source();
    ASSERT_NE(source, 0u);
    EXPECT_TRUE(sound->isPlaying());
    EXPECT_FLOAT_EQ(sourceFloat(source, AL_MIN_GAIN), 0.8f);
    // Gain is pinned by setting the minimum and maximum gain alike, so both read 0.8.
    EXPECT_FLOAT_EQ(sourceFloat(source, AL_MAX_GAIN), 0.8f);
    EXPECT_FLOAT_EQ(sourceFloat(source, AL_PITCH), 1.5f);
    ALint looping = 0, relative = 0;
    alGetSourcei(source, AL_LOOPING, &looping);
    alGetSourcei(source, AL_SOURCE_RELATIVE, &relative);
    EXPECT_EQ(looping, AL_TRUE);
    // The source is relative to the listener, so the pan positions below are offsets from the
    // listener.
    EXPECT_EQ(relative, AL_TRUE);

    // Each row is a pan followed by the expected x, y and z. Every row has x equal to the pan, y 0
    // and z equal to |pan| - 1; for example, pan 0.5 gives (0.5, 0, -0.5).
    const float pans[][4] = {{0.5f, 0.5f, 0.0f, -0.5f}, {0.0f, 0.0f, 0.0f, -1.0f}, {1.0f, 1.0f, 0.0f, 0.0f},
                             {-1.0f, -1.0f, 0.0f, 0.0f}};
    for (const auto& pan : pans) {
        sound->setPan(pan[0]);
        ALfloat x = 9, y = 9, z = 9;
        alGetSource3f(source, AL_POSITION, &x, &y, &z);
        EXPECT_FLOAT_EQ(x, pan[1]);
        EXPECT_FLOAT_EQ(y, pan[2]);
        EXPECT_FLOAT_EQ(z, pan[3]);
    }
    sound->setGain(0.3f);
    // Changing the gain on a playing sound updates the source's bounds at once.
    EXPECT_FLOAT_EQ(sourceFloat(source, AL_MAX_GAIN), 0.3f);
    sound->setLoop(false);
    alGetSourcei(source, AL_LOOPING, &looping);
    EXPECT_EQ(looping, AL_FALSE);
    sound->stop();
    // stop() frees the source, but the sound keeps its own parameters.
    EXPECT_EQ(sound->source(), 0u);
    EXPECT_FLOAT_EQ(sound->getGain(), 0.3f);
}

TEST_F(SoundTest, PitchVarianceRangeAndVariedPitch) {
    qvtest::archive().add("tpl_var", 16, templateXml("<soundName>beep</soundName>"));
    Handle<Sound> sound = manager()->instanciateSoundFromTemplate("tpl_var");
    // Each pair is the requested variance and the value then read. 1.5 and -0.2 fall outside 0 to
    // 1 and leave the earlier 0.3 in place.
    const std::pair<float, float> settings[] = {{0.3f, 0.3f}, {1.5f, 0.3f}, {-0.2f, 0.3f}, {0.0f, 0.0f}, {1.0f, 1.0f}};
    for (const auto& s : settings) {
        sound->setPitchVariance(s.first);
        EXPECT_FLOAT_EQ(sound->getPitchVariance(), s.second) << s.first;
    }
    // The last argument runs over 0 to 32767. 0 gives pitch minus variance (1 - 0.5 = 0.5), 16384
    // gives about pitch, and 32767 stays just under pitch plus variance.
    EXPECT_FLOAT_EQ(Sound::variedPitch(1.0f, 0.5f, 0), 0.5f);
    EXPECT_FLOAT_EQ(Sound::variedPitch(1.0f, 0.5f, 16384), 1.0f);
    EXPECT_LT(Sound::variedPitch(1.0f, 0.5f, 32767), 1.5f);
    // Pitch 0.2 minus variance 0.5 would be -0.3, and it reads as 0.
    EXPECT_FLOAT_EQ(Sound::variedPitch(0.2f, 0.5f, 0), 0.0f);
    EXPECT_LT(Sound::variedPitch(0.2f, 0.5f, 32767), 0.7f);

    sound->setPitchVariance(0.5f);
    for (int i = 0; i < 20; ++i) {
        sound->play();
        float played = sourceFloat(sound->source(), AL_PITCH);
        EXPECT_GE(played, 0.5f);
        EXPECT_LT(played, 1.5f);
        // The varied pitch goes to the source on each play only; the sound's stored pitch stays 1.
        EXPECT_FLOAT_EQ(sound->getPitch(), 1.0f);
    }
}

TEST_F(SoundTest, TemplateParametersFlowBothWays) {
    qvtest::archive().add("tpl_flow", 16, templateXml("<soundName>beep</soundName><gain>0.4</gain>"));
    Handle<Sound> a = manager()->instanciateSoundFromTemplate("tpl_flow");
    Handle<Sound> b = manager()->instanciateSoundFromTemplate("tpl_flow");
    a->setGain(0.9f);
    a->setPan(-1.0f);
    a->setLoop(true);
    a->updateTemplateParametersFromThisSound();
    // Pushing values to the template carries gain and pan but leaves the template's loop false.
    EXPECT_FALSE(a->soundTemplate()->loop);
    b->setLoop(true);
    b->restoreParametersFromTemplate();
    EXPECT_FLOAT_EQ(b->getGain(), 0.9f);
    EXPECT_FLOAT_EQ(b->getPan(), -1.0f);
    // Restoring takes gain and pan from the template but keeps b's own loop, since the template's
    // loop is false.
    EXPECT_TRUE(b->getLoop());
    a->setGain(0.1f);
    manager()->resetSoundsParametersFromTemplates();
    // Resetting from templates undoes a's later gain change with the 0.9 that a had written into
    // the template.
    EXPECT_FLOAT_EQ(a->getGain(), 0.9f);
}

TEST_F(SoundTest, FinishedSoundLosesSourceAndDestroyedSoundStops) {
    qvtest::archive().add("tpl_once", 16, templateXml("<soundName>beep</soundName>"));
    Handle<Sound> sound = manager()->instanciateSoundFromTemplate("tpl_once");
    sound->play();
    // beep lasts 0.1 s of real time on the null output. The source is released once playback ends,
    // well within pumpUntil's two seconds.
    ASSERT_TRUE(qvtest::pumpUntil([&] { return sound->source() == 0; }));
    EXPECT_FALSE(sound->isPlaying());
    sound->play();
    EXPECT_NE(sound->source(), 0u);

    // The raw pointer is kept only as a key for the set lookup below and is not dereferenced after
    // the handle lets go.
    Sound* raw = sound.get();
    ALuint source = sound->source();
    EXPECT_EQ(manager()->sounds().count(raw), 1u);
    sound.release();
    EXPECT_EQ(manager()->sounds().count(raw), 0u);
    // Destroying the sound deletes its OpenAL source, so a source that was still playing is gone.
    EXPECT_FALSE(alIsSource(source));
}

TEST_F(SoundTest, LuaSoundMethods) {
    qvtest::archive().add("tpl_lua", 16, templateXml("<soundName>beep</soundName><gain>0.7</gain>"));
    EXPECT_EQ(qvtest::luaError("s = SoundManager.instanciateSoundFromTemplate('tpl_lua')\n"
                               "s:setPan(0.25) s:setPitchVariance(2) s:setOutput(3) s:setLoop(1)"),
              "");
    // 0.7 stored as a float and printed by Lua as a double with 14 significant digits.
    EXPECT_EQ(qvtest::luaResult("return s:getGain()"), "0.69999998807907");
    EXPECT_EQ(qvtest::luaResult("return s:getPan()"), "0.25");
    // Variance 2 is out of range and leaves the default 0.
    EXPECT_EQ(qvtest::luaResult("return s:getPitchVariance()"), "0");
    EXPECT_EQ(qvtest::luaResult("return s:getOutput()"), "3");
    // setLoop(1) takes any true Lua value, so the number 1 turns looping on.
    EXPECT_EQ(qvtest::luaResult("return s:getLoop()"), "true");
    EXPECT_EQ(qvtest::luaResult("s:play() return s:isPlaying()"), "true");
    EXPECT_EQ(qvtest::luaResult("s:stop() return s:isPlaying()"), "false");
    // A value that is no sound, as argument or as the object of a colon call.
    EXPECT_NE(qvtest::luaError("Sound.play({})").find("bad argument #1 to 'play' (Sound expected, got table)"),
              std::string::npos);
    EXPECT_NE(qvtest::luaError("local t = {play = s.play} t:play()")
                  .find("calling 'play' on bad self (Sound expected, got table)"),
              std::string::npos);
    // Drops the global and collects, so no Lua reference to the sound outlives this test.
    qvtest::luaError("s = nil collectgarbage()");
}

// Gains and pitches OpenAL cannot take, and NaN anywhere, are argument
// errors that leave the sound as it was.
TEST_F(SoundTest, NumbersASoundCannotHoldAreArgumentErrorsAndChangeNothing) {
    qvtest::archive().add("tpl_numbers", 16, templateXml("<soundName>beep</soundName>"));
    ASSERT_EQ(qvtest::luaError("ns = SoundManager.instanciateSoundFromTemplate('tpl_numbers')"), "");
    // Reads gain, pitch and pan as one string, to compare before and after each call.
    const char* const state = "return ns:getGain() .. ' ' .. ns:getPitch() .. ' ' .. ns:getPan()";
    const struct {
        const char* call;
        const char* error;  // "" when the call is taken
    } cases[] = {
        {"ns:setGain(0/0)", "bad argument #1 to 'setGain' (finite number from 0 expected)"},
        {"ns:setGain(-1)", "(finite number from 0 expected)"},
        {"ns:setPitch(1e39)", "bad argument #1 to 'setPitch' (finite number from 0 expected)"},
        {"ns:setPitch(-2)", "(finite number from 0 expected)"},
        {"ns:setPan(0/0)", "(finite number expected)"},
        {"ns:setGain(0.5) ns:setPitch(2) ns:setPan(-0.5)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        const std::string before = qvtest::luaResult(state);
        const std::string error = qvtest::luaError(c.call);
        // An empty expected error marks the one case that must be accepted.
        if (*c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            // A refused call must leave all three values exactly as they were.
            EXPECT_EQ(qvtest::luaResult(state), before);
        } else {
            EXPECT_EQ(error, "");
        }
    }
    // Only the accepted case changed the sound, giving gain 0.5, pitch 2 and pan -0.5.
    EXPECT_EQ(qvtest::luaResult(state), "0.5 2 -0.5");
    qvtest::luaError("ns = nil collectgarbage()");
}

// A description nested deeper than the XML reader's bound is refused naming
// it, like every other description, instead of TinyXML recursing until the
// stack runs out.
TEST_F(SoundTest, DescriptionsNestedBeyondTheBoundAreRefusedNamingThem) {
    // The same over-deep document is stored under three description types, and each one's loader
    // must refuse it.
    const std::string deep = qvtest::deeplyNestedXml();
    const struct {
        const char* identifier;
        qv::resource::TypeId type;
        const char* call;
        const char* kind;
    } cases[] = {
        {"deep_template", 16, "SoundManager.instanciateSoundFromTemplate('deep_template')", "sound template"},
        {"deep_list", 18, "SoundManager.getPlayList('deep_list')", "play list"},
        {"deep_dialog", 19, "SoundManager.getDialog('deep_dialog')", "dialog"},
    };
    for (const auto& c : cases) {
        qvtest::archive().add(c.identifier, c.type, deep);
        const std::string error = qvtest::luaError(c.call);
        // tooDeepRefusal builds the expected message from the kind and the identifier, for example
        // "dialog deep_dialog".
        EXPECT_NE(error.find(qvtest::tooDeepRefusal(std::string(c.kind) + " " + c.identifier)), std::string::npos)
            << error;
    }
}

}  // namespace
