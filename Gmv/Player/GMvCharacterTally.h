// GMvCharacterTally: how many script-visible characters (clips, buttons,
// text fields) a movie has, and the bytes of the names they were made with.
// A clip that copies itself under a longer name doubles them in every frame,
// or makes a chain of copies in one (each copy runs its first frame at
// once); past MaxCharacters, or MaxNameBytes of names, no more are placed.
// Shared by the movie root and its characters, so that a character counts
// itself out when it goes, whichever of them goes first.
#pragma once

#include "Gmv/Kernel/GRefCount.h"

#include <cstddef>

class GMvCharacterTally : public GRefCountBase<GMvCharacterTally>
{
public:
    enum { MaxCharacters = 10000 };
    static constexpr std::size_t MaxNameBytes = std::size_t(64) << 20;

    // Whether one more character with a name of nameBytes may be placed.
    bool Admits(std::size_t nameBytes) const
    {
        return Live < unsigned(MaxCharacters) && NameBytes + nameBytes <= MaxNameBytes;
    }
    void CountIn(std::size_t nameBytes)
    {
        ++Live;
        NameBytes += nameBytes;
    }
    void CountOut(std::size_t nameBytes)
    {
        --Live;
        NameBytes -= nameBytes;
    }
    unsigned GetLive() const { return Live; }

    // True the first time it is asked: the refusal is said once.
    bool FirstRefusal()
    {
        const bool first = !Refused;
        Refused = true;
        return first;
    }

private:
    unsigned Live = 0;
    std::size_t NameBytes = 0;
    bool Refused = false;
};
