#pragma once
// Files and descriptions of the cut-scene tests. Every cut-scene gets a
// .scene file of its own (its node is named after the file).

#include "CutScenesTestEnvironment.h"

#include "Quivrance/Resource/CutScene/RTC.h"
#include "Quivrance/Resource/CutScene/RTCManager.h"

#include <map>
#include <string>

namespace qvtest {

// A camera whose one animation runs `length` seconds, moving x from 0 to 8,
// with an optional take (the picture held from takeStart to takeEnd).
inline std::string writeCamera(const std::string& name, double length, double takeStart = -1, double takeEnd = -1) {
    std::string takes;
    if (takeStart >= 0)
        takes = "<qvxRTCTakes><animations><animation name='takes'>"
                "<keyframe time='0'><qvxRTCTakeMarker take='0'/></keyframe>"
                "<keyframe time='" + std::to_string(takeStart) + "'><qvxRTCTakeMarker take='1'/></keyframe>"
                "<keyframe time='" + std::to_string(takeEnd) + "'><qvxRTCTakeMarker take='0'/></keyframe>"
                "</animation></animations></qvxRTCTakes>";
    writeAsset(name, "<cameraFile><camera fov='0.8'><clipping near='0.1' far='1000'/></camera>"
                     "<animations><animation name='a' length='" + std::to_string(length) + "' enable='true'>"
                     "<keyframe time='0'><translation x='0' y='0' z='0'/></keyframe>"
                     "<keyframe time='" + std::to_string(length) + "'><translation x='8' y='0' z='0'/></keyframe>"
                     "</animation></animations>" + takes + "</cameraFile>");
    return name;
}

// Two actor entities of the demo character ("hero", "extra"), one not listed
// as an actor ("prop") and a lamp; names carry the suffix.
inline std::string writeActorsScene(const std::string& suffix) {
    std::string file = "cut" + suffix + ".scene";
    writeAsset(file, "<scene formatVersion='1.0'><nodes>"
                     "<node name='heroNode'><entity name='hero' meshFile='demoCharacter.mesh'/></node>"
                     "<node name='extraNode'><entity name='extra' meshFile='demoCharacter.mesh'/>"
                     "<light name='lamp" + suffix + "'/></node>"
                     "<node name='propNode'><entity name='prop' meshFile='demoCharacter.mesh'/></node>"
                     "</nodes></scene>");
    return file;
}

// A .scene file without entities, for cut-scenes whose actors are visuals.
inline std::string writeEmptyScene(const std::string& suffix) {
    std::string file = "empty" + suffix + ".scene";
    writeAsset(file, "<scene formatVersion='1.0'><nodes><node name='anchor'/></nodes></scene>");
    return file;
}

inline std::string description(const std::string& sceneName, const std::string& modelName,
                               const std::string& extra = "") {
    return "<rtc><sceneName>" + sceneName + "</sceneName><modelName>" + modelName + "</modelName>" + extra + "</rtc>";
}

inline std::string addCutScene(const std::string& identifier, const std::string& text) {
    archive().add(identifier, 11, text);
    return identifier;
}

inline qv::resource::RTCManager* cutScenes() {
    ensureCutScenesEnvironment();
    return qv::resource::RTCManager::getInstance();
}

// One frame of the manager's listener with that frame time.
inline void frame(double seconds) {
    Ogre::FrameEvent event;
    event.timeSinceLastEvent = Ogre::Real(seconds);
    event.timeSinceLastFrame = Ogre::Real(seconds);
    cutScenes()->frameStarted(event);
}

}  // namespace qvtest
