/*
 * Finds an Ogg Vorbis file in OGRE's resource groups, copies it whole into memory within
 * soundSizeLimits(), and decodes it with vorbisfile through callbacks reading that copy. The
 * constructor either leaves the decoder open with format, rate and mixing set, or calls refuse(),
 * after which read() gives 0 and openFailure() explains. read() passes 16-bit PCM straight from
 * the decoder unless links need mixing, when readMixed() weights each channel by channelShares().
 */
#include "Quivrance/Resource/Sound/OggFile.h"

#include <OGRE/OgreException.h>
#include <OGRE/OgreResourceGroupManager.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "OgreChanges/CaseBlindFileSystemArchive.h"
#include "OgreChanges/ResourceGroups.h"
#include "Platform/Files/FileKinds.h"
#include "Quivrance/Loader/Checks/OpenedFileKind.h"

namespace qv::core::sound {

namespace {

// The decoder reads the memory copy through these; close does nothing
// because the copy belongs to the OggFile.
std::size_t readData(void* buffer, std::size_t size, std::size_t count, void* source) {
    auto* data = static_cast<Ogre::DataStream*>(source);
    return data->read(buffer, size * count);
}

int seekData(void* source, ogg_int64_t offset, int whence) {
    auto* data = static_cast<Ogre::DataStream*>(source);
    auto low = static_cast<std::int32_t>(offset);
    // SEEK_END adds the offset to the stream's size, so a negative offset counts back from the
    // end; an unknown whence moves nothing, and every case reports success with 0.
    switch (whence) {
    case SEEK_SET: data->seek(std::size_t(low)); break;
    case SEEK_CUR: data->skip(low); break;
    case SEEK_END: data->seek(std::size_t(std::int64_t(data->size()) + low)); break;
    default: break;
    }
    return 0;
}

int closeData(void*) { return 0; }

long tellData(void* source) { return long(static_cast<Ogre::DataStream*>(source)->tell()); }

const ov_callbacks engineCallbacks = {&readData, &seekData, &closeData, &tellData};

Ogre::DataStreamPtr openInAnyGroup(const std::string& name) {
    // Bounded as it is decoded, whatever its name.
    const qv::loader::ReadingAs sound(qv::loader::OpenedFileKind::OwnCheck);
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    const std::string general = Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME;
    // General is tried before qv::ogre::groupsInSearchOrder(), so a name present in several groups
    // opens from General.
    if (groups.resourceGroupExists(general) && groups.resourceExists(general, name))
        return groups.openResource(name, general);
    // The other groups in the order every file of the game is searched.
    for (const std::string& group : qv::ogre::groupsInSearchOrder())
        if (group != general && groups.resourceExists(group, name)) return groups.openResource(name, group);
    // There, but not as a file: said as what it is, not as missing.
    if (const mode_t kind = qv::ogre::someFolderLocationNoFileKind(name))
        OGRE_EXCEPT(Ogre::Exception::ERR_FILE_NOT_FOUND,
                    "Sound file " + name + " cannot be read: " + qv::platform::notAFileText(kind, "sounds"),
                    "qv::core::sound::OggFile");
    // Reached only when no group holds the name and no folder location has it as something other
    // than a file.
    OGRE_EXCEPT(Ogre::Exception::ERR_FILE_NOT_FOUND, "Cannot locate sound file " + name + " in any resource group",
                "qv::core::sound::OggFile");
}

std::runtime_error fileTooLarge(const std::string& name, std::size_t limit) {
    return std::runtime_error("Sound file " + name + " is larger than " + byteCountText(limit) +
                              ", the most a sound file may have");
}

// The whole resource, read in pieces so that a stream announcing a wrong size
// cannot make it take more than the bound.
std::vector<unsigned char> readWhole(Ogre::DataStream& resource, const std::string& name) {
    const std::size_t limit = soundSizeLimits().fileBytes;
    // An announced size over the bound is refused before any byte is read.
    if (resource.size() > limit) throw fileTooLarge(name, limit);
    const std::size_t piece = 64 * 1024;
    std::vector<unsigned char> bytes;
    // One piece of slack lets the final, empty read happen without reallocating when the announced
    // size is honest.
    bytes.reserve(resource.size() + piece);
    for (;;) {
        const std::size_t used = bytes.size();
        bytes.resize(used + piece);
        const std::size_t got = resource.read(bytes.data() + used, piece);
        bytes.resize(used + got);
        if (got == 0) return bytes;
        // Checked after each piece, so a stream announcing too little is refused once the total
        // passes the bound, holding at most one 64 KiB piece beyond it.
        if (bytes.size() > limit) throw fileTooLarge(name, limit);
    }
}

}  // namespace

SoundSizeLimits& soundSizeLimits() {
    static SoundSizeLimits limits;
    return limits;
}

std::string byteCountText(std::size_t bytes) {
    const std::size_t mebibyte = std::size_t(1) << 20;
    // 1 << 20 is 1048576: 67108864 gives "64 MiB", while 0 and 1000 give "0 bytes" and "1000
    // bytes".
    if (bytes != 0 && bytes % mebibyte == 0) return std::to_string(bytes / mebibyte) + " MiB";
    return std::to_string(bytes) + " bytes";
}

std::string oggFileName(const std::string& name) {
    std::size_t dot = name.rfind('.');
    return (dot == std::string::npos ? name : name.substr(0, dot)) + ".ogg";
}

OggFile::OggFile(const std::string& soundName) : name(oggFileName(soundName)) {
    Ogre::DataStreamPtr resource = openInAnyGroup(name);
    // Only OGRE's exceptions become a refusal; the std::runtime_error of a too-large file leaves
    // the constructor, as does openInAnyGroup's not-found error.
    try {
        bytes = readWhole(*resource, name);
    } catch (const Ogre::Exception& error) {
        // Opened but not read (a zip entry found damaged): refused as a
        // file that is no sound.
        resource->close();
        refuse("cannot be read (" + error.getDescription() + ")");
        return;
    }
    resource->close();
    resource.reset();
    // Wraps the vector's memory read-only, without copying or freeing it; bytes is declared before
    // data, so it outlives the stream the decoder reads.
    data = std::make_shared<Ogre::MemoryDataStream>(bytes.data(), bytes.size(), false, true);

    int result = ov_open_callbacks(data.get(), &decoder, nullptr, 0, engineCallbacks);
    if (result != 0) {
        // vorbisfile has already cleared the decoder on failure.
        refuse("is not a readable Ogg Vorbis file (vorbisfile error " + std::to_string(result) + ")");
        return;
    }
    // Set before the link checks so that refuse() clears the decoder just opened.
    opened = true;
    const long firstRate = ov_info(&decoder, 0)->rate;
    // Every link must lie in the playable range and share the first link's rate; links of 44100
    // and 22050 Hz are refused.
    for (long link = 0; link < ov_streams(&decoder); ++link) {
        const long linkRate = ov_info(&decoder, int(link))->rate;
        if (linkRate < kMinSampleRate || linkRate > kMaxSampleRate) {
            refuse("has a sample rate of " + std::to_string(linkRate) + " Hz; the game plays " +
                   std::to_string(kMinSampleRate) + " to " + std::to_string(kMaxSampleRate) + " Hz");
            return;
        }
        if (linkRate != firstRate) {
            refuse("has links of different sample rates (" + std::to_string(firstRate) + " and " +
                   std::to_string(linkRate) + " Hz)");
            return;
        }
    }
    // Mono output only when the first link is mono; any other count gives stereo.
    outputChannels = ov_info(&decoder, 0)->channels == 1 ? 1 : 2;
    alFormat = outputChannels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    rate = int(firstRate);
    mixing = linksNeedMixing();
    // vorbisfile leaves a chained file at its last link once it has
    // learnt the links: without this, only that link would play.
    if (ov_streams(&decoder) > 1) ov_raw_seek(&decoder, 0);
}

void OggFile::refuse(const std::string& why) {
    // Format, rate and channels are set only after every check passes, so a refused file keeps
    // them at 0.
    if (opened) ov_clear(&decoder);
    opened = false;
    problem = why;
    failure = "Sound file " + name + " " + why;
}

bool OggFile::linksNeedMixing() {
    for (long link = 0; link < ov_streams(&decoder); ++link)
        if (ov_info(&decoder, int(link))->channels != outputChannels) return true;
    return false;
}

OggFile::~OggFile() {
    if (opened) ov_clear(&decoder);
}

std::size_t OggFile::read(char* buffer, std::size_t length) {
    if (!opened) return 0;
    if (mixing) return readMixed(buffer, length);
    std::size_t total = 0;
    int section = 0;
    while (total < length) {
        // Arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples; a call may return less
        // than asked, so the loop fills until length, the end (0) or an error (negative).
        long got = ov_read(&decoder, buffer + total, int(length - total), 0, 2, 1, &section);
        if (got <= 0) break;
        total += std::size_t(got);
    }
    return total;
}

namespace {

// How much one channel of a link of `channels` channels (in Vorbis's order)
// gives the left and the right output channel.
struct ChannelShare {
    float left, right;
};

std::vector<ChannelShare> channelShares(int channels) {
    // Each side is later divided by the sum of its weights: for 6 channels the left takes L, C and
    // rear L (3), the right C, R and rear R (3), and LFE gives 0 to both.
    constexpr ChannelShare L{1, 0}, R{0, 1}, C{1, 1}, LFE{0, 0};
    switch (channels) {
    case 1: return {C};
    case 2: return {L, R};
    case 3: return {L, C, R};
    case 4: return {L, R, L, R};
    case 5: return {L, C, R, L, R};
    case 6: return {L, C, R, L, R, LFE};
    case 7: return {L, C, R, L, R, C, LFE};
    case 8: return {L, C, R, L, R, L, R, LFE};
    default: return std::vector<ChannelShare>(std::size_t(channels), C);  // no agreed order
    }
}

std::int16_t pcm16(float sample) {
    // Rounds to the nearest step and clamps: 0.5 gives 16384, -1.0 gives -32768, and 1.0 gives
    // 32768, held at 32767.
    const float scaled = std::floor(sample * 32768.0f + 0.5f);
    return std::int16_t(std::clamp(scaled, -32768.0f, 32767.0f));
}

}  // namespace

std::size_t OggFile::readMixed(char* buffer, std::size_t length) {
    const std::size_t frameBytes = std::size_t(outputChannels) * 2;
    // Only whole frames are written; leftover bytes of length that make no frame stay untouched
    // and uncounted.
    const std::size_t frames = length / frameBytes;
    std::size_t done = 0;
    while (done < frames) {
        float** pcm = nullptr;
        int section = 0;
        const long got = ov_read_float(&decoder, &pcm, int(std::min<std::size_t>(frames - done, 4096)), &section);
        if (got <= 0) break;
        // Looked up per call, since each link of a chained file may have its own channel count.
        const std::vector<ChannelShare> shares = channelShares(ov_info(&decoder, section)->channels);
        float leftWeight = 0, rightWeight = 0;
        for (const ChannelShare& share : shares) {
            leftWeight += share.left;
            rightWeight += share.right;
        }
        for (long frame = 0; frame < got; ++frame) {
            float left = 0, right = 0;
            for (std::size_t channel = 0; channel < shares.size(); ++channel) {
                left += shares[channel].left * pcm[channel][frame];
                right += shares[channel].right * pcm[channel][frame];
            }
            left /= leftWeight;
            right /= rightWeight;
            // Mono output takes the mean of both sides, so a stereo link gives (l + r) / 2; a mono
            // link into stereo output gives its sample on both sides.
            std::int16_t out[2] = {pcm16(outputChannels == 1 ? (left + right) / 2 : left), pcm16(right)};
            // For mono output frameBytes is 2, so only out[0] is copied.
            std::memcpy(buffer + (done + std::size_t(frame)) * frameBytes, out, frameBytes);
        }
        done += std::size_t(got);
    }
    return done * frameBytes;
}

void OggFile::rewind() {
    if (opened) ov_raw_seek(&decoder, 0);
}

}  // namespace qv::core::sound
