#pragma once
#include <string>
#include <utility>
#include <vector>

namespace qv::resource {

// The elements of an index file's "quivrance" section and the resource type
// name each one stands for. Header-only: the archive tool packs by the same
// table the engine reads by.
inline const std::vector<std::pair<std::string, std::string>>& indexElementTypes() {
    static const std::vector<std::pair<std::string, std::string>> table = {
        {"declaration", "Declaration"},
        {"structure", "Struct"},
        {"visual", "Visual"},
        {"scriptFunction", "ScriptFunction"},
        {"package", "Package"},
        {"flashWidget", "FlashWidget"},
        {"decor", "Decor"},
        {"collisionalTemplate", "Collisional"},
        {"physicalTemplate", "Physical"},
        {"rtc", "RTC"},
        {"spline", "Spline"},
        {"fMovieOverlay", "FMovieOverlay"},
        {"particleEmitterTemplate", "ParticleEmitter"},
        {"animationBank", "AnimationBank"},
        {"musicPlayList", "MusicPlayList"},
        {"soundTemplate", "Sound"},
        {"dialog", "Dialog"},
        {"video", "Video"},
    };
    return table;
}

// The type name of an element, or "" when the element names no type.
inline std::string indexElementTypeName(const std::string& element) {
    for (const auto& row : indexElementTypes())
        if (row.first == element) return row.second;
    return std::string();
}

}  // namespace qv::resource
