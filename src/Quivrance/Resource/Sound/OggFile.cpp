#include "Quivrance/Resource/Sound/OggFile.h"

#include <OGRE/OgreException.h>
#include <OGRE/OgreResourceGroupManager.h>

#include <cstdio>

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

}  // namespace

std::string oggFileName(const std::string& name) {
    std::size_t dot = name.rfind('.');
    return (dot == std::string::npos ? name : name.substr(0, dot)) + ".ogg";
}

OggFile::OggFile(const std::string& soundName) : name(oggFileName(soundName)) {
    Ogre::DataStreamPtr resource = openInAnyGroup(name);
    data.reset(new Ogre::MemoryDataStream(resource, true));
    resource->close();
    resource.reset();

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
