// The Lua classes SoundManager, Sound, Dialog and PlayList.
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/LuaNumbers.h"
#include "Quivrance/Resource/Sound/Dialog.h"
#include "Quivrance/Resource/Sound/PlayList.h"
#include "Quivrance/Resource/Sound/Sound.h"
#include "Quivrance/Resource/Sound/SoundManager.h"

namespace qv::resource {

using qv::core::luaCheckHandle;
using qv::core::luaPushHandle;
using qv::core::luaToString;

namespace {

// Every binding here reaches the manager through getInstance, unlike the resource-type callbacks,
// which use peekInstance.
SoundManager* manager() { return SoundManager::getInstance(); }
using qv::core::kFiniteNumber;
// Gains and pitches OpenAL takes: finite and not below 0.
using qv::core::kNonNegativeNumber;

// ---- SoundManager: called without an instance --------------------------------

template <void (SoundManager::*Action)()>
int managerAction(lua_State* L) {
    // The stack is emptied before the call, so any value pushed afterwards is the only result.
    lua_settop(L, 0);
    (manager()->*Action)();
    return 0;
}

template <void (SoundManager::*Action)(const std::string&)>
int managerIdentifierAction(lua_State* L) {
    // The identifier is copied into a std::string, so it stays valid after lua_settop drops the
    // arguments.
    std::string identifier = luaToString(L, 1);
    lua_settop(L, 0);
    (manager()->*Action)(identifier);
    return 0;
}

int luaGetPlayList(lua_State* L) {
    std::string identifier = luaToString(L, 1);
    lua_settop(L, 0);
    // getPlayList links the play list on first use, so asking from Lua can load its description
    // from the archive, and loading can throw.
    luaPushHandle(manager()->getPlayList(identifier), L);
    return 1;
}

int luaGetDialog(lua_State* L) {
    std::string identifier = luaToString(L, 1);
    lua_settop(L, 0);
    luaPushHandle(manager()->getDialog(identifier), L);
    return 1;
}

int luaInstanciateSound(lua_State* L) {
    std::string identifier = luaToString(L, 1);
    lua_settop(L, 0);
    // Each call returns a new Sound, entered in the manager's 2D set, and links the template first
    // if needed.
    luaPushHandle(manager()->instanciateSoundFromTemplate(identifier), L);
    return 1;
}

template <std::vector<std::string> (SoundManager::*List)() const>
int managerCount(lua_State* L) {
    lua_settop(L, 0);
    // The identifier list is rebuilt on each call, and only its size is pushed.
    lua_pushinteger(L, lua_Integer((manager()->*List)().size()));
    return 1;
}

template <std::vector<std::string> (SoundManager::*List)() const>
int managerIdentifierAt(lua_State* L) {
    // Indexes start at 0. An index outside the list gives an empty string instead of an error:
    // with three linked identifiers, both 3 and -1 return "".
    lua_Integer index = qv::core::luaClampedInteger<lua_Integer>(L, 1);
    lua_settop(L, 0);
    std::vector<std::string> identifiers = (manager()->*List)();
    bool inside = index >= 0 && index < lua_Integer(identifiers.size());
    qv::core::luaPushString(L, inside ? identifiers[std::size_t(index)] : std::string());
    return 1;
}

// ---- methods on handles ------------------------------------------------------

template <class T, void (T::*Action)()>
int handleAction(lua_State* L) {
    // The local handle holds the object while the arguments are cleared and the method runs.
    auto object = luaCheckHandle<T>(L, 1);
    lua_settop(L, 0);
    (object.get()->*Action)();
    return 0;
}

// When no range is given, the value only has to be finite; argument 2 is checked before the stack
// is cleared.
template <class T, void (T::*Setter)(float), const qv::core::LuaNumberRange* Range = &kFiniteNumber>
int handleSetNumber(lua_State* L) {
    auto object = luaCheckHandle<T>(L, 1);
    float value = qv::core::luaCheckedFloat(L, 2, *Range);
    lua_settop(L, 0);
    (object.get()->*Setter)(value);
    return 0;
}

template <class T, float (T::*Getter)() const>
int handleGetNumber(lua_State* L) {
    auto object = luaCheckHandle<T>(L, 1);
    lua_settop(L, 0);
    lua_pushnumber(L, (object.get()->*Getter)());
    return 1;
}

template <class T, void (T::*Setter)(bool)>
int handleSetBoolean(lua_State* L) {
    auto object = luaCheckHandle<T>(L, 1);
    // Lua truth rules apply: only nil and false give false, so 0 and "" turn looping on.
    bool value = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    (object.get()->*Setter)(value);
    return 0;
}

template <class T, bool (T::*Getter)() const>
int handleGetBoolean(lua_State* L) {
    auto object = luaCheckHandle<T>(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, (object.get()->*Getter)());
    return 1;
}

int luaSoundIsPlaying(lua_State* L) {
    auto sound = luaCheckHandle<Sound>(L, 1);
    lua_settop(L, 0);
    // isPlaying frees a source that no longer plays, so this query can change the sound's state.
    lua_pushboolean(L, sound->isPlaying());
    return 1;
}

int luaSoundSetOutput(lua_State* L) {
    auto sound = luaCheckHandle<Sound>(L, 1);
    // Any integer is accepted, clamped to the range of int.
    int value = qv::core::luaClampedInteger<int>(L, 2);
    lua_settop(L, 0);
    sound->setOutput(value);
    return 0;
}

int luaSoundGetOutput(lua_State* L) {
    auto sound = luaCheckHandle<Sound>(L, 1);
    lua_settop(L, 0);
    lua_pushinteger(L, sound->getOutput());
    return 1;
}

lua_State* mainState() { return qv::core::LuaManager::getInstance()->getMainState(); }

}  // namespace

// Arguments are read from position 1, so these functions take no instance.
void SoundManager::registerLuaClass() {
    qv::core::LuaClassRegistrar r(mainState(), qv::core::luaTypeName<SoundManager>(), "SoundManager");
    r.method<&managerAction<&SoundManager::stopAllSounds>>("stopAllSounds");
    r.method<&managerAction<&SoundManager::stopAllPlaylists>>("stopAllPlaylists");
    r.method<&managerAction<&SoundManager::stopAllDialogs>>("stopAllDialogs");
    r.method<&managerIdentifierAction<&SoundManager::linkSoundTemplate>>("linkSoundTemplate");
    r.method<&managerIdentifierAction<&SoundManager::unlinkSoundTemplate>>("unlinkSoundTemplate");
    r.method<&luaGetPlayList>("getPlayList");
    r.method<&managerIdentifierAction<&SoundManager::linkPlayList>>("linkPlayList");
    r.method<&managerIdentifierAction<&SoundManager::unlinkPlayList>>("unlinkPlayList");
    r.method<&luaGetDialog>("getDialog");
    r.method<&managerIdentifierAction<&SoundManager::linkDialog>>("linkDialog");
    r.method<&managerIdentifierAction<&SoundManager::unlinkDialog>>("unlinkDialog");
    r.method<&luaInstanciateSound>("instanciateSoundFromTemplate");
    r.method<&managerAction<&SoundManager::resetSoundsParametersFromTemplates>>("resetSoundsParametersFromTemplates");
    r.method<&managerCount<&SoundManager::linkedSoundTemplateIdentifiers>>("nbLinkedSoundTemplates");
    r.method<&managerIdentifierAt<&SoundManager::linkedSoundTemplateIdentifiers>>("getLinkedSoundTemplateIdentifier");
    r.method<&managerCount<&SoundManager::linkedPlayListIdentifiers>>("nbLinkedPlaylists");
    r.method<&managerIdentifierAt<&SoundManager::linkedPlayListIdentifiers>>("getLinkedPlaylistIdentifier");
    r.method<&managerCount<&SoundManager::linkedDialogIdentifiers>>("nbLinkedDialogs");
    r.method<&managerIdentifierAt<&SoundManager::linkedDialogIdentifiers>>("getLinkedDialogIdentifier");
    r.publish();
}

void Sound::registerLuaClass() {
    auto r = qv::core::LuaClassRegistrar::forHandleClass<Sound>(mainState(), "Sound");
    // Pan and pitch variance only have to be finite; setPitchVariance itself ignores values
    // outside [0, 1] instead of raising an error.
    r.method<&handleSetNumber<Sound, &Sound::setPan>>("setPan");
    // Gain and pitch are refused by the argument check when they are negative or not finite.
    r.method<&handleSetNumber<Sound, &Sound::setGain, &kNonNegativeNumber>>("setGain");
    r.method<&handleSetNumber<Sound, &Sound::setPitch, &kNonNegativeNumber>>("setPitch");
    r.method<&handleSetNumber<Sound, &Sound::setPitchVariance>>("setPitchVariance");
    r.method<&handleSetBoolean<Sound, &Sound::setLoop>>("setLoop");
    r.method<&luaSoundSetOutput>("setOutput");
    r.method<&handleGetNumber<Sound, &Sound::getGain>>("getGain");
    r.method<&handleGetNumber<Sound, &Sound::getPitch>>("getPitch");
    r.method<&handleGetNumber<Sound, &Sound::getPitchVariance>>("getPitchVariance");
    r.method<&handleGetNumber<Sound, &Sound::getPan>>("getPan");
    r.method<&handleGetBoolean<Sound, &Sound::getLoop>>("getLoop");
    r.method<&luaSoundGetOutput>("getOutput");
    r.method<&handleAction<Sound, &Sound::play>>("play");
    r.method<&handleAction<Sound, &Sound::stop>>("stop");
    r.method<&luaSoundIsPlaying>("isPlaying");
    r.method<&handleAction<Sound, &Sound::restoreParametersFromTemplate>>("restoreParametersFromTemplate");
    r.method<&handleAction<Sound, &Sound::updateTemplateParametersFromThisSound>>("updateTemplateParametersFromThisSound");
    r.publish();
}

void Dialog::registerLuaClass() {
    auto r = qv::core::LuaClassRegistrar::forHandleClass<Dialog>(mainState(), "Dialog");
    r.method<&handleSetNumber<Dialog, &Dialog::setGain, &kNonNegativeNumber>>("setGain");
    // The duration of the fade only goes through the finite-number check.
    r.method<&handleSetNumber<Dialog, &Dialog::fadeOut>>("fadeOut");
    r.method<&handleGetNumber<Dialog, &Dialog::getGain>>("getGain");
    r.method<&handleGetBoolean<Dialog, &Dialog::isPlaying>>("isPlaying");
    r.method<&handleAction<Dialog, &Dialog::play>>("play");
    r.method<&handleAction<Dialog, &Dialog::pause>>("pause");
    r.method<&handleAction<Dialog, &Dialog::stop>>("stop");
    r.method<&handleAction<Dialog, &Dialog::removeSubtitles>>("removeSubtitles");
    r.publish();
}

void PlayList::registerLuaClass() {
    auto r = qv::core::LuaClassRegistrar::forHandleClass<PlayList>(mainState(), "PlayList");
    // PlayList's play and stop take one number, so they are bound through the numeric setter
    // template; the manager itself passes 0.
    r.method<&handleSetNumber<PlayList, &PlayList::play>>("play");
    r.method<&handleAction<PlayList, &PlayList::pause>>("pause");
    r.method<&handleSetNumber<PlayList, &PlayList::stop>>("stop");
    r.method<&handleGetNumber<PlayList, &PlayList::getGain>>("getGain");
    r.method<&handleGetNumber<PlayList, &PlayList::getPitch>>("getPitch");
    r.method<&handleGetBoolean<PlayList, &PlayList::getLoop>>("getLoop");
    r.method<&handleGetBoolean<PlayList, &PlayList::isPlaying>>("isPlaying");
    r.method<&handleSetNumber<PlayList, &PlayList::setGain, &kNonNegativeNumber>>("setGain");
    r.method<&handleSetNumber<PlayList, &PlayList::setPitch, &kNonNegativeNumber>>("setPitch");
    r.method<&handleSetBoolean<PlayList, &PlayList::setLoop>>("setLoop");
    r.publish();
}

}  // namespace qv::resource
