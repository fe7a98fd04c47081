// Character definitions: the resources a movie's timeline places by id.
// This layer carries the least the loader needs (id, bounds, timeline
// queries); display and instancing belong to the player.
#pragma once

#include "Gmv/Loader/GMvResource.h"

class GASExecuteTag;

class GMvCharacterDef : public GMvResource
{
public:
    enum CharacterIds
    {
        CharId_EmptyMovieClip = 0x10001,
        CharId_EmptyTextField = 0x10002,
        CharId_GradientBase = 0x50000,
        CharId_Invalid = 0x40000,
    };

    GMvCharacterDef() : Id(CharId_Invalid) {}
    UInt32 GetId() const { return Id; }
    void SetId(UInt32 id) { Id = id; }

private:
    UInt32 Id;
};

// A definition with frames (the movie itself and its sprites).
class GMvTimelineDef : public GMvCharacterDef
{
public:
    struct Frame
    {
        GASExecuteTag** pTagPtrList = nullptr;
        unsigned TagCount = 0;
        unsigned GetTagCount() const { return TagCount; }
        GASExecuteTag* GetTag(unsigned i) const { return pTagPtrList[i]; }
    };

    virtual unsigned GetFrameCount() const = 0;
    virtual const Frame GetPlaylist(int frame) const = 0;
    virtual bool GetInitActions(Frame* frame, int frameNumber) const = 0;
    virtual bool GetLabeledFrame(const char* label, unsigned* frameNumber, bool translateNumbers = true) = 0;
    virtual unsigned GetLoadingFrame() const = 0;
};
