#include "Quivrance/Resource/Sound/OggFile.h"

#include <OGRE/OgreException.h>
#include <OGRE/OgreResourceGroupManager.h>

#include <cstdio>
#include <stdexcept>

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
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    const std::string general = Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME;
    if (groups.resourceGroupExists(general) && groups.resourceExists(general, name))
        return groups.openResource(name, general);
    for (const std::string& group : groups.getResourceGroups())
        if (group != general && groups.resourceExists(group, name)) return groups.openResource(name, group);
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
    if (resource.size() > limit) throw fileTooLarge(name, limit);
    const std::size_t piece = 64 * 1024;
    std::vector<unsigned char> bytes;
    bytes.reserve(resource.size() + piece);
    for (;;) {
        const std::size_t used = bytes.size();
        bytes.resize(used + piece);
        const std::size_t got = resource.read(bytes.data() + used, piece);
        bytes.resize(used + got);
        if (got == 0) return bytes;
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
    if (bytes != 0 && bytes % mebibyte == 0) return std::to_string(bytes / mebibyte) + " MiB";
    return std::to_string(bytes) + " bytes";
}

std::string oggFileName(const std::string& name) {
    std::size_t dot = name.rfind('.');
    return (dot == std::string::npos ? name : name.substr(0, dot)) + ".ogg";
}

OggFile::OggFile(const std::string& soundName) : name(oggFileName(soundName)) {
    Ogre::DataStreamPtr resource = openInAnyGroup(name);
    bytes = readWhole(*resource, name);
    resource->close();
    resource.reset();
    data = std::make_shared<Ogre::MemoryDataStream>(bytes.data(), bytes.size(), false, true);

    int result = ov_open_callbacks(data.get(), &decoder, nullptr, 0, engineCallbacks);
    if (result != 0) {
        // vorbisfile has already cleared the decoder on failure.
        failure = "Sound file " + name + " is not a readable Ogg Vorbis file (vorbisfile error " +
                  std::to_string(result) + ")";
        return;
    }
    opened = true;
    vorbis_info* info = ov_info(&decoder, -1);
    alFormat = info->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    rate = int(info->rate);
}

OggFile::~OggFile() {
    if (opened) ov_clear(&decoder);
}

std::size_t OggFile::read(char* buffer, std::size_t length) {
    if (!opened) return 0;
    std::size_t total = 0;
    int section = 0;
    while (total < length) {
        long got = ov_read(&decoder, buffer + total, int(length - total), 0, 2, 1, &section);
        if (got <= 0) break;
        total += std::size_t(got);
    }
    return total;
}

void OggFile::rewind() {
    if (opened) ov_raw_seek(&decoder, 0);
}

}  // namespace qv::core::sound
