// Execute tags: the per-frame work of a timeline, built in a movie's tag
// memory by the tag loaders and run by the player.
#pragma once

#include "Gmv/Kernel/GTypes.h"
#include "Gmv/Loader/GMvCharacterDef.h"

class GMvSprite;

class GASExecuteTag
{
public:
    struct DepthId
    {
        int Depth;
        UInt32 Id;
    };

    virtual ~GASExecuteTag() {}
    virtual void Execute(GMvSprite*) {}
    virtual void ExecuteWithPriority(GMvSprite* sprite, int) { Execute(sprite); }
    virtual void ExecuteState(GMvSprite*) {}
    virtual void ExecuteStateReverse(GMvSprite* sprite, int) { ExecuteState(sprite); }
    virtual bool IsRemoveTag() const { return false; }
    virtual bool IsActionTag() const { return false; }
    virtual bool IsInitImportActionsTag() const { return false; }
    virtual DepthId GetDepthId() const { return DepthId{-1, GMvCharacterDef::CharId_Invalid}; }
};

// Runs the init actions of the imported definition at an import index.
class GMvInitImportActions : public GASExecuteTag
{
public:
    explicit GMvInitImportActions(unsigned importIndex) : ImportIndex(importIndex) {}
    bool IsInitImportActionsTag() const override { return true; }
    unsigned GetImportIndex() const { return ImportIndex; }

private:
    unsigned ImportIndex;
};
