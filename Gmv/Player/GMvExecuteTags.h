// The display-list and action tags of a timeline frame: built in the
// movie's tag memory by the tag loaders, run by a sprite when it enters
// the frame.
#pragma once

#include "Gmv/Kernel/GColor.h"
#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Kernel/GCxform.h"
#include "Gmv/Kernel/GMatrix2D.h"
#include "Gmv/Kernel/GString.h"
#include "Gmv/Loader/GASExecuteTag.h"
#include "Gmv/Loader/GMvFilters.h"
#include "Gmv/Player/GMvCharPosInfo.h"
#include "Gmv/Player/GMvEventId.h"
#include "Gmv/Script/GASActionBuffer.h"

#include <vector>

class GASActionBufferData;
class GMvASCharacter;
class GMvStream;

// One clip action of a place tag: the event bits and its actions, shared
// by every clip the tag places.
struct GMvSwfEvent
{
    GMvEventId Event;
    GPtr<GASActionBufferData> Data;

    // Reads the record after its event bits: the length, the key code of a
    // key press, and the action records up to their end action. A length
    // that differs from what was read is logged and the stream is put at
    // the end the length gives (never past the tag's end).
    void Read(GMvStream* in, UInt32 eventBits);
    // Makes the actions the character's handler of the event and answers
    // the buffer (null when there are no actions).
    GPtr<GASActionBuffer> AttachTo(GMvASCharacter* ch) const;
};

class GMvPlaceObject2 : public GASExecuteTag
{
public:
    enum PlaceType { Place_Add = 0, Place_Move = 1, Place_Replace = 2 };

    // Reads PlaceObject (4), PlaceObject2 (26) and PlaceObject3 (70). A body
    // that runs out is cut at the tag's end and reported through the log.
    void Read(GMvStream* in, int tagType, int movieVersion);
    // An image movie's single placement (a type-4 tag with this position).
    void SetPlacement(int depth, UInt32 charId)
    {
        Pos.Depth = depth;
        Pos.CharacterId = charId;
        Type = Place_Add;
        TagType = 4;
    }

    void Execute(GMvSprite* sprite) override;
    void ExecuteState(GMvSprite* sprite) override { Execute(sprite); }
    // Going back over this frame: a place is taken away, a move or replace
    // puts the placement in force before the frame back.
    void ExecuteStateReverse(GMvSprite* sprite, int frame) override;
    DepthId GetDepthId() const override { return DepthId{Pos.Depth, GMvCharacterDef::CharId_Invalid}; }

    const GMvCharPosInfo& GetPosInfo() const { return Pos; }
    PlaceType GetPlaceType() const { return Type; }
    int GetTagType() const { return TagType; }
    const char* GetName() const { return HasName ? Name.ToCStr() : nullptr; }
    const std::vector<GMvSwfEvent>& GetClipActions() const { return ClipActions; }
    // False when the body was cut short; such a tag places nothing.
    bool IsValid() const { return Valid; }

    // Runs the placement with the given position info (also used when a
    // sprite steps back and puts an earlier placement in force again).
    void AddToTimeline(const GMvCharPosInfo& pos, GMvSprite* sprite, int frame);

private:
    void ReadBody(GMvStream* in, int tagType, int movieVersion);
    bool ReadClipActions(GMvStream* in, int movieVersion);
    // After a filter of unknown kind: moves to the fields that follow the
    // filter list, found from the tag's end; false when they cannot be found.
    bool FindFieldsAfterFilters(GMvStream* in, UByte flags, UByte flags2, int movieVersion);

    int TagType = 0;
    bool Valid = true;
    GString Name;
    bool HasName = false;
    GMvCharPosInfo Pos;
    PlaceType Type = Place_Add;
    std::vector<GMvSwfEvent> ClipActions;
};

class GMvRemoveObject2 : public GASExecuteTag
{
public:
    void Read(GMvStream* in, int tagType);
    void Execute(GMvSprite* sprite) override;
    void ExecuteState(GMvSprite* sprite) override { Execute(sprite); }
    // Going back over this frame puts the removed character back.
    void ExecuteStateReverse(GMvSprite* sprite, int frame) override;
    bool IsRemoveTag() const override { return true; }
    DepthId GetDepthId() const override { return DepthId{Depth, Id}; }
    int Depth = -1;
    UInt32 Id = GMvCharacterDef::CharId_Invalid;
};

class GMvSetBackgroundColor : public GASExecuteTag
{
public:
    void Read(GMvStream* in);
    void Execute(GMvSprite* sprite) override;
    void ExecuteState(GMvSprite* sprite) override { Execute(sprite); }
    GColor Color;
};

// Action byte code of a DoAction tag, loaded once and shared by every run.
// Executing it queues a run of it on the sprite at the frame's action level;
// an empty buffer queues nothing.
class GASDoAction : public GASExecuteTag
{
public:
    explicit GASDoAction(GASActionBufferData* data);
    ~GASDoAction() override;
    void Execute(GMvSprite* sprite) override;
    void ExecuteWithPriority(GMvSprite* sprite, int level) override;
    bool IsActionTag() const override { return true; }
    GASActionBufferData* GetData() const { return Data; }
protected:
    void Queue(GMvSprite* sprite, int level);
private:
    GPtr<GASActionBufferData> Data;
};

// Init actions run once per sprite at the init-action level.
class GASDoInitAction : public GASDoAction
{
public:
    GASDoInitAction(UInt16 spriteId, GASActionBufferData* data) : GASDoAction(data), SpriteId(spriteId) {}
    void Execute(GMvSprite* sprite) override;
    // Init actions of imported movies run at the level they are given.
    void ExecuteWithPriority(GMvSprite* sprite, int level) override { Queue(sprite, level); }
    // Init actions are not frame actions: a call of the frame does not run them.
    bool IsActionTag() const override { return false; }
    UInt16 GetSpriteId() const { return SpriteId; }
private:
    UInt16 SpriteId;
};
