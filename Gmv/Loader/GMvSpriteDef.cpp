#include "Gmv/Loader/GMvSpriteDef.h"

#include "Gmv/Loader/GASExecuteTag.h"
#include "Gmv/Loader/GMvFrameNumbers.h"
#include "Gmv/Loader/GMvLoadProcess.h"
#include "Gmv/Loader/GMvTagTable.h"
#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Kernel/GStd.h"

#include <cstring>

GMvSpriteDef::~GMvSpriteDef()
{
    for (Frame& f : Playlist)
        for (unsigned i = 0; i < f.TagCount; ++i)
            f.pTagPtrList[i]->~GASExecuteTag();
}

const GMvTimelineDef::Frame GMvSpriteDef::GetPlaylist(int frame) const
{
    // Every stored record answers, also the tags that followed the last
    // ShowFrame: a clip that never shows a frame plays them as its first.
    if (frame < 0 || static_cast<UPInt>(frame) >= Playlist.size())
        return Frame();
    return Playlist[frame];
}

bool GMvSpriteDef::GetLabeledFrame(const char* label, unsigned* frame, bool translateNumbers)
{
    if (!label || !*label)
        return false;
    if (translateNumbers) {
        const GMvFrameLabelKind kind = GMv_TranslateFrameLabel(label, frame);
        if (kind != FrameLabel_Label)
            return kind == FrameLabel_Number;
    }
    auto it = NamedFrames.find(label);
    if (it == NamedFrames.end())
        return false;
    *frame = it->second;
    return true;
}

void GMvSpriteDef::InitEmptyClipDef()
{
    FrameCount = 1;
    LoadingFrame = 1;
    Playlist.assign(1, Frame());
}

void GMvSpriteDef::AddFrameName(const GString& name, GMvLog* log)
{
    const std::string label(name.ToCStr(), name.GetSize());
    auto it = NamedFrames.find(label);
    if (it != NamedFrames.end() && log)
        log->LogWarning("AddFrameName(%d, '%s') -- frame name already assigned to frame %d; overriding\n",
                        static_cast<int>(LoadingFrame), label.c_str(), static_cast<int>(it->second));
    if (label == "_up")
        ButtonStateFlags |= ButtonState_Up;
    else if (label == "_down")
        ButtonStateFlags |= ButtonState_Down;
    else if (label == "_over")
        ButtonStateFlags |= ButtonState_Over;
    NamedFrames[label] = LoadingFrame;
}

bool GMvSpriteDef::CommitFrame(GMvLoadProcess* p, bool countFrame)
{
    std::vector<GASExecuteTag*> tags;
    p->TakeSpriteFrameTags(&tags);
    if (LoadingFrame >= Playlist.size()) {
        p->LogError("An extra frame is found for sprite id = %d, framecnt = %d, actual frames = %d\n",
                    static_cast<int>(GetId()), static_cast<int>(FrameCount), static_cast<int>(LoadingFrame + 1));
        Playlist.resize(LoadingFrame + 1);
    }
    if (!tags.empty()) {
        auto** list = static_cast<GASExecuteTag**>(p->AllocTagMemory(sizeof(GASExecuteTag*) * tags.size()));
        if (!list) {
            for (GASExecuteTag* t : tags)
                t->~GASExecuteTag();
            return false;
        }
        std::memcpy(list, tags.data(), sizeof(GASExecuteTag*) * tags.size());
        Playlist[LoadingFrame].pTagPtrList = list;
        Playlist[LoadingFrame].TagCount = static_cast<unsigned>(tags.size());
    }
    if (countFrame)
        ++LoadingFrame;
    return true;
}

void GMvSpriteDef::Read(GMvLoadProcess* p, UInt32 charId)
{
    GMvStream* in = p->GetStream();
    SetId(charId);
    FrameCount = in->ReadU16();
    // A clip always has a frame; a count of 0 is read as 1.
    if (FrameCount == 0)
        FrameCount = 1;
    Playlist.assign(FrameCount, Frame());
    p->LogParse("  frames = %d\n", static_cast<int>(FrameCount));
    p->EnterSpriteDef(this);
    int end = in->GetTagEndPosition();
    while (static_cast<UInt32>(in->GetPosition()) < static_cast<UInt32>(end)) {
        GMvTagInfo info;
        int code = in->OpenTag(&info);
        if (in->IsLastTagOutOfBounds()) {
            p->LogError("Error: GMvLoader - tag %d at offset %d does not fit in its sprite %d; sprite read stopped\n",
                        code, info.TagOffset, static_cast<int>(charId));
            in->CloseTag();
            break;
        }
        if (code == GMvTag_End) {
            in->CloseTag();
            break;
        }
        if (code == GMvTag_ShowFrame) {
            CommitFrame(p, true);  // surplus frames are kept, never played
            p->LogParse("  ShowFrame (sprite, char id = %d)\n", static_cast<int>(charId));
        } else if (code == GMvTag_DefineSprite)
            p->LogWarning("Warning: GMvLoader - DefineSprite nested in sprite %d skipped\n", static_cast<int>(charId));
        else
            p->DispatchTag(info);
        in->CloseTag();
    }
    // Tags after the last ShowFrame are kept as the next frame, which is not
    // a loaded frame (a sprite with no ShowFrame at all has none loaded; it
    // still plays its declared frames, the first holding those tags).
    if (p->HasSpriteFrameTags())
        CommitFrame(p, false);
    // A clip with fewer frames than its header promises plays (and loops
    // over) the frames it has.
    if (LoadingFrame > 0 && LoadingFrame < FrameCount) {
        p->LogWarning("Warning: GMvLoader - sprite %d promises %u frames and has %u; playing those\n",
                      static_cast<int>(charId), FrameCount, LoadingFrame);
        FrameCount = LoadingFrame;
    }
    p->LeaveSpriteDef();
    p->LogParse("  -- sprite END, char id = %d --\n", static_cast<int>(charId));
}
