#include <AL/al.h>
#include <AL/alc.h>
#include <OGRE/OgreResourceGroupManager.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

#include "Platform/MessageBox.h"
#include "Quivrance/Core/MadeAhead.h"
#include "Quivrance/Core/LocalizationManager.h"
#include "Quivrance/Core/Utf16.h"
#include "Quivrance/Resource/Sound/SoundStream.h"

namespace qv::core::sound {

int sourceState(ALuint source) {
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    switch (state) {
    case AL_INITIAL:
    case AL_STOPPED: return 0;
    case AL_PLAYING: return 1;
    case AL_PAUSED: return 2;
    default: return 3;
    }
}

bool resourceExistsInAnyGroup(const std::string& name) {
    auto* groups = Ogre::ResourceGroupManager::getSingletonPtr();
    if (!groups) return false;
    for (const std::string& group : groups->getResourceGroups())
        if (groups->resourceExists(group, name)) return true;
    return false;
}

ALuint loadSoundBuffer(const std::string& fileName) {
    OggFile file(fileName);
    // A template is short and said once: a file that is no sound is refused
    // where the script asked for it, not played as silence.
    if (!file.isOpen()) throw std::runtime_error(file.openFailure());
    const std::size_t limit = soundSizeLimits().decodedBytes;
    const std::size_t piece = 4096;
    std::vector<char> pcm;
    std::size_t used = 0;
    for (;;) {
        // Grows by doubling, but never reserves past the bound.
        if (pcm.capacity() < used + piece)
            pcm.reserve(std::max(used + piece, std::min(2 * pcm.capacity(), limit + piece)));
        pcm.resize(used + piece);
        std::size_t got = file.read(pcm.data() + used, piece);
        if (got == 0) break;
        used += got;
        if (used > limit) {
            throw std::runtime_error("Sound file " + file.fileName() + " decodes to more than " +
                                     byteCountText(limit) + " of samples, the most a sound template may hold");
        }
    }
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (used > 0) alBufferData(buffer, file.format(), pcm.data(), ALsizei(used), file.frequency());
    return buffer;
}

namespace {

struct OpenedDevice {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
};

OpenedDevice openDevice(const char* deviceName) {
    OpenedDevice opened;
    opened.device = alcOpenDevice(deviceName);
    opened.context = opened.device ? alcCreateContext(opened.device, nullptr) : nullptr;
    return opened;
}

void closeOpened(OpenedDevice& opened) {
    if (opened.context) alcDestroyContext(opened.context);
    if (opened.device) alcCloseDevice(opened.device);
    opened = OpenedDevice();
}

core::MadeAhead<OpenedDevice>& defaultDeviceAhead() {
    static core::MadeAhead<OpenedDevice> ahead(&closeOpened);
    return ahead;
}

}  // namespace

void prepareSoundDevice() {
    defaultDeviceAhead().start([] { return openDevice(nullptr); });
}

void openSoundDevice(const char* deviceName) {
    std::optional<OpenedDevice> ahead = deviceName ? std::nullopt : defaultDeviceAhead().take();
    OpenedDevice opened = ahead ? *ahead : openDevice(deviceName);
    if (opened.context && alcMakeContextCurrent(opened.context) == ALC_TRUE) return;

    // Nothing half-open is left behind for the shut-down to trip over.
    closeOpened(opened);
    auto* localization = LocalizationManager::getInstance();
    std::string text = utf16ToUtf8(localization->translate(std::string("TXT_SND_ERR")));
    std::string caption = utf16ToUtf8(localization->translate(std::string("TXT_TITLE_036")));
    qv::platform::showMessageBox(caption, text);
    // The box is the player's; the error, which ends the launch, also tells
    // whoever runs the game on a machine without sound how to go on.
    throw std::runtime_error(text + " (" + kSoundlessLaunchHint + ")");
}

void closeSoundDevice() {
    ALCcontext* context = alcGetCurrentContext();
    if (!context) return;
    ALCdevice* device = alcGetContextsDevice(context);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    if (device) alcCloseDevice(device);
}

}  // namespace qv::core::sound
