#pragma once
// The name a cut-scene gives a particle emitter it creates: the model name
// and the template identifier, then, while a particle system of that name
// exists, a counter. The data expects the counter as one character whose
// code is its value (1 to 255); from 256 on, where one character would wrap
// round onto names already taken, it is written in decimal digits, so a
// free name is always found.

#include <string>

namespace qv::resource {

inline std::string countedEmitterName(const std::string& base, unsigned counter) {
    if (counter < 256) return base + char(counter);
    return base + std::to_string(counter);
}

// `taken(name)` tells whether a particle system of that name exists.
template <class Taken>
std::string freeEmitterName(const std::string& base, Taken taken) {
    std::string name = base;
    for (unsigned counter = 1; taken(name); ++counter) name = countedEmitterName(base, counter);
    return name;
}

}  // namespace qv::resource
