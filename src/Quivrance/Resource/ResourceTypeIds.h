#pragma once
#include <cstdint>

namespace qv::resource {

// A resource type's number: archives file every identifier under one, and
// the type registry (Resource) keeps each type's operations under it.
using TypeId = std::uint16_t;

// Every resource type number of the engine. 6, 7 and 12 are never used.
struct TypeIds {
    static constexpr TypeId Declaration = 1;
    static constexpr TypeId Struct = 2;
    static constexpr TypeId Visual = 3;
    static constexpr TypeId ScriptFunction = 4;
    static constexpr TypeId Package = 5;
    static constexpr TypeId Decor = 8;
    static constexpr TypeId Collisional = 9;
    static constexpr TypeId Physical = 10;
    static constexpr TypeId RTC = 11;
    static constexpr TypeId Spline = 13;
    static constexpr TypeId FMovieOverlay = 14;
    static constexpr TypeId ParticleEmitter = 15;
    static constexpr TypeId Sound = 16;
    static constexpr TypeId AnimationBank = 17;
    static constexpr TypeId MusicPlayList = 18;
    static constexpr TypeId Dialog = 19;
    static constexpr TypeId Video = 20;
};

}  // namespace qv::resource
