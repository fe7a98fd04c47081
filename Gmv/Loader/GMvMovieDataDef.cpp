/*
 * Holds what a movie load produces and the read and wait paths over it. LoadTaskData gathers frame
 * tag lists, resources, exports, frame labels, metadata and the lists used for binding. Frame data
 * sits under FrameLock and resources under ResourceLock, while the frame, import, font and
 * resource lists are published through atomic links. LoadMutex with LoadCond carries the load
 * state and loaded-frame count that waiters block on. Tag pointer lists live in chained memory
 * blocks that the destructor frees after running the tags' destructors. GMvMovieDataDef owns one
 * LoadTaskData, seeds it with built-in definitions and can build a one-frame image movie; a file
 * key interface hashes and compares movie file keys.
 */
#include "Gmv/Loader/GMvMovieDataDef.h"

#include "Gmv/Loader/GASExecuteTag.h"
#include "Gmv/Loader/GMvRuntimeHooks.h"
#include "Gmv/Loader/GMvSpriteDef.h"
#include "Gmv/Loader/GMvEditTextCharacterDef.h"
#include "Gmv/Loader/GMvFontResource.h"
#include "Gmv/Loader/GMvFrameNumbers.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// Lowercased copy used as the key of the label and export maps, so lookups ignore case.
std::string LowerKey(const char* s, UPInt n)
{
    std::string key(s, n);
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// Tag memory comes in blocks of 8184 bytes whose first 16 bytes hold the chain link, leaving 8168
// usable. Requests above 4090 bytes after rounding get a block of their own.
enum { TagBlockSize = 8184, TagBlockUsable = TagBlockSize - 16, TagLargeThreshold = 4090 };

}  // namespace

GMvFontDataUseNode::GMvFontDataUseNode(int id, GMvFont* font, unsigned index)
    : Id(id), pFontData(font), BindIndex(index) {}
GMvFontDataUseNode::~GMvFontDataUseNode() {}

// ---- load data ------------------------------------------------------------------

GMvMovieDataDef::LoadTaskData::LoadTaskData(const char* url) : FileURL(url ? url : "")
{
    SetRefCountMode(1);
}

GMvMovieDataDef::LoadTaskData::~LoadTaskData()
{
    // Tags were constructed inside tag memory, so only their destructors run here. The memory goes
    // with the blocks freed below, which must come after this pass.
    auto destroyFrames = [](std::vector<GMvTimelineDef::Frame>& frames) {
        for (auto& f : frames)
            for (unsigned i = 0; i < f.TagCount; ++i)
                f.pTagPtrList[i]->~GASExecuteTag();
        frames.clear();
    };
    destroyFrames(Playlist);
    destroyFrames(InitActionList);

    // Each node's next link is read before the node is deleted.
    for (GMvFrameBindData* f = BindFrames.pFirst.load(); f;) {
        GMvFrameBindData* next = f->pNextFrame.load();
        delete f;
        f = next;
    }
    for (GMvImportData* i = Imports.pFirst.load(); i;) {
        GMvImportData* next = i->pNext.load();
        delete i;
        i = next;
    }
    for (GMvFontDataUseNode* n = Fonts.pFirst.load(); n;) {
        GMvFontDataUseNode* next = n->pNext.load();
        delete n;
        n = next;
    }
    for (GMvResourceDataNode* n = ResourceDatas.pFirst.load(); n;) {
        GMvResourceDataNode* next = n->pNext.load();
        delete n;
        n = next;
    }
    Resources.clear();
    Exports.clear();
    while (pTagBlocks) {
        TagBlock* next = pTagBlocks->pNext;
        GMemory::Free(pTagBlocks);
        pTagBlocks = next;
    }
    if (pMetadata)
        GMemory::Free(pMetadata);
}

void* GMvMovieDataDef::LoadTaskData::AllocTagMemory(UPInt bytes)
{
    // Rounding to 16 keeps every returned pointer on the same 16-byte step from its block start.
    // For example, 20 becomes 32. A request of 4090 becomes 4096 and, like anything above 4080,
    // takes a block of its own of 4112 bytes.
    bytes = (bytes + 15) & ~UPInt(15);
    if (bytes > TagLargeThreshold) {
        // A block of its own, chained for freeing.
        auto* block = static_cast<TagBlock*>(GMemory::Alloc(bytes + 16));
        if (!block)
            return nullptr;
        block->pNext = pTagBlocks;
        pTagBlocks = block;
        return reinterpret_cast<UByte*>(block) + 16;
    }
    // When the current block lacks room, a new one becomes current and whatever was left in the
    // old one stays unused. A failed allocation returns null and changes nothing.
    if (TagMemLeft < bytes) {
        auto* block = static_cast<TagBlock*>(GMemory::Alloc(TagBlockSize));
        if (!block)
            return nullptr;
        block->pNext = pTagBlocks;
        pTagBlocks = block;
        pTagMemCursor = reinterpret_cast<UByte*>(block) + 16;
        TagMemLeft = TagBlockUsable;
    }
    void* p = pTagMemCursor;
    pTagMemCursor += bytes;
    TagMemLeft -= bytes;
    return p;
}

// Returns a copy, and an empty frame for an index out of range or not yet loaded. With
// LoadingFrame at 2, frames 0 and 1 answer and frame 2 comes back empty.
const GMvTimelineDef::Frame GMvMovieDataDef::LoadTaskData::GetPlaylist(int frame) const
{
    GLock::Locker lock(&FrameLock);
    if (frame < 0 || static_cast<UPInt>(frame) >= Playlist.size() ||
        static_cast<unsigned>(frame) >= LoadingFrame.load())
        return GMvTimelineDef::Frame();
    return Playlist[frame];
}

// Answers false when no frame has init actions, when the index is out of range, or when this
// frame's list is empty.
bool GMvMovieDataDef::LoadTaskData::GetInitActions(GMvTimelineDef::Frame* out, int frame) const
{
    GLock::Locker lock(&FrameLock);
    if (frame < 0 || static_cast<UPInt>(frame) >= InitActionList.size() || InitActionsCount == 0)
        return false;
    *out = InitActionList[frame];
    return out->TagCount > 0;
}

// With translate set, a label that GMv_TranslateFrameLabel reads as a number answers true without
// a lookup. Any other kind that is not a plain label answers false. Plain labels are looked up
// ignoring case.
bool GMvMovieDataDef::LoadTaskData::GetLabeledFrame(const char* label, unsigned* frame, bool translate) const
{
    if (!label || !*label)
        return false;
    if (translate) {
        const GMvFrameLabelKind kind = GMv_TranslateFrameLabel(label, frame);
        if (kind != FrameLabel_Label)
            return kind == FrameLabel_Number;
    }
    GLock::Locker lock(&FrameLock);
    auto it = NamedFrames.find(LowerKey(label, std::strlen(label)));
    if (it == NamedFrames.end())
        return false;
    *frame = it->second;
    return true;
}

// Copies at most size bytes and always returns the full size, so a null buffer asks for the size.
// With 100 bytes stored and size 40, 40 are copied and 100 returned.
unsigned GMvMovieDataDef::LoadTaskData::GetMetadata(char* buffer, unsigned size) const
{
    if (buffer && pMetadata)
        std::memcpy(buffer, pMetadata, size < MetadataSize ? size : MetadataSize);
    return MetadataSize;
}

// Replaces the metadata with a copy. A length of 0 clears it, and a failed allocation keeps the
// old metadata.
void GMvMovieDataDef::LoadTaskData::SetMetadata(const UByte* bytes, unsigned length)
{
    UByte* copy = length ? static_cast<UByte*>(GMemory::Alloc(length)) : nullptr;
    if (length && !copy)
        return;
    if (length)
        std::memcpy(copy, bytes, length);
    if (pMetadata)
        GMemory::Free(pMetadata);
    pMetadata = copy;
    MetadataSize = copy ? length : 0;
}

// Returns once loading is past the frames stage. On the loading thread it returns at once, since
// waiting there would never end.
void GMvMovieDataDef::LoadTaskData::WaitForLoadFinish()
{
    GMutex::Locker lock(&LoadMutex);
    while (!(LoadState.load() > LS_LoadingFrames || LoadingThread == std::this_thread::get_id()))
        LoadCond.Wait(&LoadMutex);
}

// Frame n is ready once LoadingFrame exceeds it, so frame 0 needs a count of 1.
void GMvMovieDataDef::LoadTaskData::WaitForFrame(unsigned frame)
{
    GMutex::Locker lock(&LoadMutex);
    while (!(LoadState.load() > LS_LoadingFrames || frame < LoadingFrame.load() ||
             LoadingThread == std::this_thread::get_id()))
        LoadCond.Wait(&LoadMutex);
}

bool GMvMovieDataDef::LoadTaskData::GetResourceHandle(GMvResourceHandle* handle, int id) const
{
    GLock::Locker lock(&ResourceLock);
    auto it = Resources.find(id);
    if (it == Resources.end())
        return false;
    *handle = it->second;
    return true;
}

// Export names match ignoring case.
bool GMvMovieDataDef::LoadTaskData::GetExportedHandle(GMvResourceHandle* handle, const GString& name) const
{
    GLock::Locker lock(&ResourceLock);
    auto it = Exports.find(LowerKey(name.ToCStr(), name.GetSize()));
    if (it == Exports.end())
        return false;
    *handle = it->second.second;
    return true;
}

const GString* GMvMovieDataDef::LoadTaskData::GetNameOfExportedResource(int id) const
{
    GLock::Locker lock(&ResourceLock);
    auto it = ExportNames.find(id);
    return it == ExportNames.end() ? nullptr : &it->second;
}

// Walks the font list through its atomic links without taking a lock; the first node with the id
// wins.
GMvFont* GMvMovieDataDef::LoadTaskData::GetFontById(int id) const
{
    for (GMvFontDataUseNode* n = Fonts.pFirst.load(); n; n = n->pNext.load())
        if (n->Id == id)
            return n->pFontData;
    return nullptr;
}

// A later resource with the same id replaces the earlier one.
void GMvMovieDataDef::LoadTaskData::AddResource(int id, GMvResource* res)
{
    GLock::Locker lock(&ResourceLock);
    Resources[id] = GMvResourceHandle(res);
}

void GMvMovieDataDef::LoadTaskData::AddResourceHandle(int id, const GMvResourceHandle& h)
{
    GLock::Locker lock(&ResourceLock);
    Resources[id] = h;
}

// Under the lowercased key, the export map keeps the name in its original case next to the handle;
// ExportNames maps the id back to the name.
void GMvMovieDataDef::LoadTaskData::AddExport(const GString& name, const GMvResourceHandle& h, int id)
{
    GLock::Locker lock(&ResourceLock);
    Exports[LowerKey(name.ToCStr(), name.GetSize())] = std::make_pair(name, h);
    ExportNames[id] = name;
}

void GMvMovieDataDef::LoadTaskData::AddFrameName(const GString& label, unsigned frame)
{
    GLock::Locker lock(&FrameLock);
    NamedFrames[LowerKey(label.ToCStr(), label.GetSize())] = frame;
}

// Both frame arrays get one empty entry per header frame, and SetFrameTags refuses indexes past
// this size.
void GMvMovieDataDef::LoadTaskData::InitFrameArrays()
{
    GLock::Locker lock(&FrameLock);
    Playlist.assign(Header.FrameCount, GMvTimelineDef::Frame());
    InitActionList.assign(Header.FrameCount, GMvTimelineDef::Frame());
    InitActionsCount = 0;
}

// Moves the pointers into tag memory and empties the vector. An empty list leaves the frame as it
// is and succeeds; a failed allocation returns false and keeps the vector.
static bool CopyTagList(GMvMovieDataDef::LoadTaskData* data, GMvTimelineDef::Frame* frame,
                        std::vector<GASExecuteTag*>& tags)
{
    if (tags.empty())
        return true;
    auto** list = static_cast<GASExecuteTag**>(data->AllocTagMemory(sizeof(GASExecuteTag*) * tags.size()));
    if (!list)
        return false;
    std::memcpy(list, tags.data(), sizeof(GASExecuteTag*) * tags.size());
    frame->pTagPtrList = list;
    frame->TagCount = static_cast<unsigned>(tags.size());
    tags.clear();
    return true;
}

bool GMvMovieDataDef::LoadTaskData::SetFrameTags(unsigned frame, std::vector<GASExecuteTag*>& tags,
                                                 std::vector<GASExecuteTag*>& initTags)
{
    GLock::Locker lock(&FrameLock);
    if (frame >= Playlist.size())
        return false;  // never written past the frame arrays
    if (!CopyTagList(this, &Playlist[frame], tags))
        return false;
    // InitActionsCount counts the frames that got init actions, and GetInitActions checks it
    // first.
    if (!initTags.empty()) {
        if (!CopyTagList(this, &InitActionList[frame], initTags))
            return false;
        ++InitActionsCount;
    }
    return true;
}

// Empties every frame and marks the load finished with all header frames counted, waking all
// waiters.
void GMvMovieDataDef::LoadTaskData::ResetFrames()
{
    {
        GLock::Locker lock(&FrameLock);
        Playlist.assign(Header.FrameCount, GMvTimelineDef::Frame());
        InitActionList.assign(Header.FrameCount, GMvTimelineDef::Frame());
        InitActionsCount = 0;
    }
    SetLoadState(LS_LoadFinished, Header.FrameCount, true);
}

// State and count change under LoadMutex, the same mutex waiters test under, so no waiter can miss
// a change between its test and its wait. The notify follows the unlock.
void GMvMovieDataDef::LoadTaskData::SetLoadState(LoadStateType state, unsigned frames, bool notify)
{
    {
        GMutex::Locker lock(&LoadMutex);
        LoadState.store(state);
        LoadingFrame.store(frames);
    }
    if (notify)
        LoadCond.NotifyAll();
}

// ---- movie data -----------------------------------------------------------------

GMvMovieDataDef::GMvMovieDataDef(const GMvResourceKey& key, MovieDataType type, const char* url)
    : FileKey(key), DataType(type)
{
    pData = GPtr<LoadTaskData>::Adopt(new LoadTaskData(url));
    // The built-in definitions behind createEmptyMovieClip and createTextField.
    GMvSpriteDef* emptyClip = new GMvSpriteDef(this);
    emptyClip->InitEmptyClipDef();
    emptyClip->SetId(CharId_EmptyMovieClip);
    pData->AddResource(CharId_EmptyMovieClip, emptyClip);
    // The reference from new is released once the resource is stored; the same holds for the text
    // definition below.
    emptyClip->Release();
    GMvEditTextCharacterDef* emptyText = new GMvEditTextCharacterDef();
    emptyText->InitEmptyTextDef();
    emptyText->SetId(CharId_EmptyTextField);
    pData->AddResource(CharId_EmptyTextField, emptyText);
    emptyText->Release();
}

// A definition dropped while its data is still loading raises LoadingCanceled on that data.
GMvMovieDataDef::~GMvMovieDataDef()
{
    if (pData && pData->GetLoadState() <= LS_LoadingFrames)
        pData->LoadingCanceled.store(true);
}

// Builds a one-frame movie around an image: the image goes at id 0, a shape over it from the
// runtime hook at id 1, and a tag placing that shape in frame 0. Without the hooks the movie holds
// the image and an empty frame. ResetFrames must run before SetFrameTags, since it clears the
// frames and marks the load finished.
void GMvMovieDataDef::InitImageMovie(UInt32 fileLength, GMvResource* imageResource, bool smoothing)
{
    pData->Header.FileLength = fileLength;
    pData->Header.FrameCount = 1;
    pData->AddResource(0, imageResource);
    GMvRuntimeHooks hooks = GMv_GetRuntimeHooks();
    GMvCharacterDef* shape = hooks.CreateImageShape ? hooks.CreateImageShape(imageResource, smoothing) : nullptr;
    if (shape) {
        shape->SetId(1);
        pData->AddResource(1, shape);
        shape->Release();
    }
    pData->ResetFrames();
    GASExecuteTag* place = shape && hooks.CreatePlaceTag ? hooks.CreatePlaceTag(pData, 1, 1) : nullptr;
    if (!place)
        return;
    std::vector<GASExecuteTag*> tags{place}, none;
    pData->SetFrameTags(0, tags, none);
}

// ---- movie file key ----------------------------------------------------------------

namespace {

// All file keys share the one static instance below, and their key data is counted through it.
class GMvMovieDataDefFileKeyInterface : public GMvResourceKey::KeyInterface
{
public:
    void AddRef(void* h) override { static_cast<GMvMovieDataDefFileKeyData*>(h)->AddRef(); }
    void Release(void* h) override { static_cast<GMvMovieDataDefFileKeyData*>(h)->Release(); }
    GMvResourceKey::KeyType GetKeyType(void*) const override { return GMvResourceKey::Key_File; }
    // Mixes the file name hash, the three state pointers XORed together and folded with a shift of
    // 7, and the low 32 bits of the modify time. Every input is a field that KeyEquals compares,
    // so equal keys hash alike.
    UPInt GetHashCode(void* h) const override
    {
        auto* d = static_cast<GMvMovieDataDefFileKeyData*>(h);
        UInt32 name = GString::HashFunction(d->FileName.ToCStr(), d->FileName.GetSize());
        UInt32 x = static_cast<UInt32>(reinterpret_cast<UPInt>(d->pOpener.GetPtr()) ^
                                       reinterpret_cast<UPInt>(d->pImageCreator.GetPtr()) ^
                                       reinterpret_cast<UPInt>(d->pPreprocessShape.GetPtr()));
        return name ^ x ^ (x >> 7) ^ static_cast<UInt32>(d->ModifyTime);
    }
    bool KeyEquals(void* h, const GMvResourceKey& other) const override
    {
        // Keys built on another interface never match. Two file keys match only when all five
        // fields do, with the states compared by pointer.
        if (other.GetKeyInterface() != this)
            return false;
        auto* a = static_cast<GMvMovieDataDefFileKeyData*>(h);
        auto* b = static_cast<GMvMovieDataDefFileKeyData*>(other.GetKeyData());
        return a->pOpener.GetPtr() == b->pOpener.GetPtr() && a->pImageCreator.GetPtr() == b->pImageCreator.GetPtr() &&
               a->ModifyTime == b->ModifyTime && a->FileName == b->FileName &&
               a->pPreprocessShape.GetPtr() == b->pPreprocessShape.GetPtr();
    }
    const char* GetFileName(void* h) const override
    {
        return static_cast<GMvMovieDataDefFileKeyData*>(h)->FileName.ToCStr();
    }
};

GMvMovieDataDefFileKeyInterface GMv_MovieFileKeyInterface;

}  // namespace

// Wraps new key data in a file key through the shared interface; the reference from new is
// released once the key holds the data.
GMvResourceKey GMv_CreateMovieFileKey(const char* url, SInt64 modifyTime, GMvState* opener, GMvState* imageCreator,
                                      GMvState* preprocessShape)
{
    auto* data = new GMvMovieDataDefFileKeyData(url, modifyTime, opener, imageCreator, preprocessShape);
    GMvResourceKey key(&GMv_MovieFileKeyInterface, data);
    data->Release();
    return key;
}
