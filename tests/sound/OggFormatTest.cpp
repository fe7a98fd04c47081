// Ogg Vorbis files whose format OpenAL cannot take as it stands: header
// sample rates outside what the game plays are refused naming the file,
// links of more than two channels are mixed down, and a chained file's links
// of another channel count play in the first link's format.
#include <OGRE/OgreResourceGroupManager.h>
#include <ogg/ogg.h>

#include <cmath>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

#include "OgreChanges/ResourceGroups.h"
#include "Quivrance/Resource/Sound/OggFile.h"
#include "Quivrance/Resource/Sound/SoundStream.h"
#include "sound/SoundTestEnvironment.h"
#include "tools/MediaWriters/OggWriter.h"

using namespace qv::core::sound;

namespace {

class OggFormatTest : public ::testing::Test {
protected:
    void SetUp() override { qvtest::ensureSoundEngine(); }
};

std::string bytesOfSound(const std::string& name) {
    std::ifstream in(qvtest::soundFolder() + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Calls `change` on every page (header and body) of the Ogg bytes, then
// gives the page its checksum again.
void changeOggPages(std::string& bytes, const std::function<void(ogg_page&)>& change) {
    std::size_t at = 0;
    while (at + 27 <= bytes.size() && bytes.compare(at, 4, "OggS") == 0) {
        auto* header = reinterpret_cast<unsigned char*>(&bytes[at]);
        const std::size_t segments = header[26];
        std::size_t bodyLength = 0;
        for (std::size_t i = 0; i < segments; ++i) bodyLength += header[27 + i];
        ogg_page page{header, long(27 + segments), header + 27 + segments, long(bodyLength)};
        change(page);
        ogg_page_checksum_set(&page);
        at += 27 + segments + bodyLength;
    }
}

// The file of `name` with the sample rate of its identification header replaced.
std::string withHeaderRate(const std::string& name, std::uint32_t rate) {
    std::string bytes = bytesOfSound(name);
    bool first = true;
    changeOggPages(bytes, [&](ogg_page& page) {
        if (!first) return;
        first = false;
        // The packet: type 1, "vorbis", version (4 bytes), channels (1), rate (4, little-endian).
        for (int i = 0; i < 4; ++i) page.body[12 + i] = static_cast<unsigned char>(rate >> (8 * i));
    });
    return bytes;
}

// Two files one after the other: a chained file, the second link under
// another serial number as chains require.
std::string chained(const std::string& first, const std::string& second) {
    std::string tail = bytesOfSound(second);
    changeOggPages(tail, [](ogg_page& page) { page.header[14] ^= 0x5a; });
    return bytesOfSound(first) + tail;
}

// Every sample of the file as decoded, interleaved.
std::vector<std::int16_t> decodeAll(OggFile& file) {
    std::vector<std::int16_t> samples;
    char block[4000];
    for (std::size_t got; (got = file.read(block, sizeof block)) > 0;) {
        const std::size_t before = samples.size();
        samples.resize(before + got / 2);
        std::memcpy(samples.data() + before, block, got);
    }
    return samples;
}

double rootMeanSquare(const std::vector<std::int16_t>& samples, std::size_t channel, std::size_t channels) {
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t i = channel; i < samples.size(); i += channels, ++count) sum += double(samples[i]) * samples[i];
    return count ? std::sqrt(sum / double(count)) / 32768.0 : 0;
}

TEST_F(OggFormatTest, HeaderRatesOutsideWhatTheGamePlaysAreRefusedNamingTheFile) {
    qvtest::addOgg("rate_source.ogg", 2, 22050, 0.2);
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0x80000000u, "2147483648"},  // negative as an int
        {0x7fffffffu, "2147483647"},
        {0xffffffffu, "4294967295"},
        {999u, "999"},
        {192001u, "192001"},
    };
    int index = 0;
    for (const auto& [rate, text] : cases) {
        const std::string name = "rate_" + std::to_string(index++) + ".ogg";
        qvtest::addFile(name, withHeaderRate("rate_source.ogg", rate));
        const std::string problem =
            std::string("has a sample rate of ") + text + " Hz; the game plays 1000 to 192000 Hz";
        try {
            loadSoundBuffer(name);
            ADD_FAILURE() << text << " Hz was decoded into a buffer";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "Sound file " + name + " " + problem);
        }
        testing::internal::CaptureStderr();
        const int id = createStream(name);
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_EQ(report, "Data error in " + name + ": the sound file " + problem + "; it plays silence\n");
        ASSERT_NE(getStream(id), nullptr);
        EXPECT_EQ(getStream(id)->frequency(), 0) << text;
        destroyStream(id);
    }
    // The bounds themselves play.
    for (std::uint32_t rate : {1000u, 192000u}) {
        const std::string name = "rate_bound_" + std::to_string(rate) + ".ogg";
        qvtest::addFile(name, withHeaderRate("rate_source.ogg", rate));
        OggFile file(name);
        EXPECT_TRUE(file.isOpen()) << file.openFailure();
        EXPECT_EQ(file.frequency(), int(rate));
    }
}

TEST_F(OggFormatTest, LinksOfMoreThanTwoChannelsAreMixedDownToStereoOfTheirLength) {
    struct Case {
        int channels;
        int loudChannel;  // the only channel with sound
        bool left, right; // where it is heard
    };
    const Case cases[] = {
        {3, 0, true, false}, {3, 1, true, true},  {4, 3, false, true}, {5, 4, false, true},
        {6, 5, false, false},  // the low-frequency channel is left out
        {8, 0, true, false}, {8, 6, false, true}, {12, 7, true, true},
    };
    const int rate = 22050;
    for (const Case& c : cases) {
        const std::string name =
            "channels_" + std::to_string(c.channels) + "_" + std::to_string(c.loudChannel) + ".ogg";
        qv::tools::writeOgg(qvtest::soundFolder() + "/" + name, c.channels, rate, 1.0, [&](int channel, double t) {
            return channel == c.loudChannel ? float(0.5 * std::sin(2 * M_PI * 440 * t)) : 0.0f;
        });
        qvtest::addFile(name, bytesOfSound(name));
        OggFile file(name);
        ASSERT_TRUE(file.isOpen()) << file.openFailure();
        EXPECT_EQ(file.format(), AL_FORMAT_STEREO16) << name;
        const std::vector<std::int16_t> samples = decodeAll(file);
        EXPECT_NEAR(double(samples.size()) / 2 / rate, 1.0, 0.01) << name << " plays for the wrong time";
        EXPECT_EQ(rootMeanSquare(samples, 0, 2) > 0.01, c.left) << name << " left";
        EXPECT_EQ(rootMeanSquare(samples, 1, 2) > 0.01, c.right) << name << " right";
        EXPECT_LT(rootMeanSquare(samples, 0, 2) + rootMeanSquare(samples, 1, 2), 0.8) << name;
    }
}

TEST_F(OggFormatTest, ChainedLinksPlayInTheFirstLinksFormatOrAreRefusedForDifferentRates) {
    qvtest::addOgg("link_stereo.ogg", 2, 22050, 1.0);
    qvtest::addOgg("link_mono.ogg", 1, 22050, 1.0);
    qvtest::addOgg("link_mono_other_rate.ogg", 1, 11025, 1.0);
    struct Case {
        const char* first;
        const char* second;
        ALenum format;
        int channels;
    };
    const Case cases[] = {
        {"link_stereo.ogg", "link_mono.ogg", AL_FORMAT_STEREO16, 2},
        {"link_mono.ogg", "link_stereo.ogg", AL_FORMAT_MONO16, 1},
    };
    for (const Case& c : cases) {
        const std::string name = std::string("chain_") + c.first;
        qvtest::addFile(name, chained(c.first, c.second));
        OggFile file(name);
        ASSERT_TRUE(file.isOpen()) << file.openFailure();
        EXPECT_EQ(file.format(), c.format) << name;
        const std::vector<std::int16_t> samples = decodeAll(file);
        EXPECT_NEAR(double(samples.size()) / c.channels / 22050, 2.0, 0.02) << name << " plays for the wrong time";
        // Both links are heard (the tone is at 0.3 in each).
        EXPECT_GT(rootMeanSquare(samples, 0, std::size_t(c.channels)), 0.15) << name;
    }

    qvtest::addFile("chain_rates.ogg", chained("link_stereo.ogg", "link_mono_other_rate.ogg"));
    OggFile refused("chain_rates.ogg");
    EXPECT_FALSE(refused.isOpen());
    EXPECT_EQ(refused.openFailure(),
              "Sound file chain_rates.ogg has links of different sample rates (22050 and 11025 Hz)");
}

// A sound two index files' folders hold is the one of the group the game
// searches first, as for every other file: the index's made first, whatever
// the groups' names.
TEST_F(OggFormatTest, ASoundInTwoIndexGroupsIsTheOneOfTheGroupSearchedFirst) {
    const std::string first = qvtest::soundFolder() + "/searched_first";
    const std::string second = qvtest::soundFolder() + "/searched_second";
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    qv::tools::writeOggTone(first + "/twice_grouped.ogg", 1, 22050, 0.1);
    qv::tools::writeOggTone(second + "/twice_grouped.ogg", 1, 44100, 0.1);
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    // OGRE's own order, that of the names, would take the second first.
    qv::ogre::ensureIndexGroup("zz/first/index.xml");
    groups.addResourceLocation(first, "FileSystem", "zz/first/index.xml");
    qv::ogre::ensureIndexGroup("aa/second/index.xml");
    groups.addResourceLocation(second, "FileSystem", "aa/second/index.xml");
    EXPECT_EQ(OggFile("twice_grouped").frequency(), 22050);
}

}  // namespace
