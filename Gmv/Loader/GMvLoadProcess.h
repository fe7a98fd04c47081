// The parse of one movie file: header, then the tag walk that dispatches
// each tag to its loader and commits a frame at every ShowFrame.
#pragma once

#include "Gmv/Loader/GASExecuteTag.h"
#include "Gmv/Loader/GMvMovieDataDef.h"
#include "Gmv/Loader/GMvStream.h"
#include "Gmv/Loader/GMvTask.h"

#include <memory>
#include <vector>

class GMvMovieBindProcess;
class GMvSpriteDef;
class GMvImage;
class GImage;
class GJPEGInput;

class GMvLoadProcess : public GMvLoaderTask, public GMvLogBase<GMvLoadProcess>
{
public:
    GMvLoadProcess(GMvMovieDataDef* data, GMvLoadStates* ls, UInt32 loadFlags);
    ~GMvLoadProcess() override;

    // Reads and checks the header; false when the file is refused.
    bool BeginSWFLoading(GFile* file);
    void Execute() override;
    void OnAbandon(bool started) override;

    void SetBindProcess(GMvMovieBindProcess* bp);

    // ---- used by the tag loaders
    GMvStream* GetStream() { return pAltStream ? pAltStream : Stream.get(); }
    void SetAltStream(GMvStream* s) { pAltStream = s; }
    GMvStream* GetAltStream() const { return pAltStream; }
    GMvLog* GetLog() const;
    bool IsVerboseParse() const { return (ParseFlags & 0x1) != 0; }
    GMvLoadStates* GetLoadStates() const { return GMvLoaderTask::GetLoadStates(); }
    GMvMovieDataDef* GetDataDef() const { return pDataDef; }
    GMvMovieDataDef::LoadTaskData* GetLoadTaskData() const { return pLoadData; }
    UInt32 GetLoadFlags() const { return LoadFlags; }
    int GetVersion() const { return pLoadData->Header.Version; }
    const GMvExporterInfo* GetExporterInfo() const { return pDataDef->GetExporterInfo(); }
    unsigned GetLoadingFrame() const { return pLoadData->GetLoadingFrame(); }

    void* AllocTagMemory(UPInt bytes) { return pLoadData->AllocTagMemory(bytes); }
    void AddResource(int id, GMvResource* res);
    void AddDataResource(int id, const GMvResourceData& data);
    GMvResourceHandle AddDataResourceWithHandle(int id, const GMvResourceData& data);
    void AddFontDataResource(int id, GMvFont* font);
    // Adds the bitmap's image; one that would take the movie's decoded
    // images past MaxImageBytes is refused with a message (the character
    // stays, without a picture).
    void AddImageResource(int id, GImage* image);
    // A movie's decoded bitmaps, all together: twenty valid 8192 x 8192
    // bitmaps took gigabytes. Loaders ask before they decode.
    static constexpr UInt64 MaxImageBytes = 512ull << 20;
    bool AdmitsImageBytes(UInt64 bytes) const { return ImageBytes + bytes <= MaxImageBytes; }
    void RefuseImage(int id, UInt64 bytes);
    void AddImportData(GMvImportData* import);
    void AddExport(const GString& name, const GMvResourceHandle& h, int id) { pLoadData->AddExport(name, h, id); }
    void AddFrameName(const GString& label) { pLoadData->AddFrameName(label, pLoadData->GetLoadingFrame()); }
    bool GetResourceHandle(GMvResourceHandle* h, int id) const { return pLoadData->GetResourceHandle(h, id); }
    GMvFont* GetFontById(int id) const { return pLoadData->GetFontById(id); }
    void ReadRgbaTag(GColor* c, int tagCode);
    // Gradient fills are numbered in file order (external gradient images refer to them).
    unsigned AllocGradientId() { return GradientCount++; }

    // Execute tags of the frame being read (the sprite's while one is read).
    void AddExecuteTag(GASExecuteTag* tag);
    void AddInitActionTag(GASExecuteTag* tag) { InitActionTags.push_back(tag); }
    bool IsLoadingSprite() const { return pLoadingSprite != nullptr; }
    GMvSpriteDef* GetLoadingSprite() const { return pLoadingSprite; }
    void EnterSpriteDef(GMvSpriteDef* sprite) { pLoadingSprite = sprite; }
    void LeaveSpriteDef() { pLoadingSprite = nullptr; }
    // Hands the sprite frame's collected tags to the caller (emptied here).
    void TakeSpriteFrameTags(std::vector<GASExecuteTag*>* out) { out->swap(SpriteFrameTags); SpriteFrameTags.clear(); }
    bool HasSpriteFrameTags() const { return !SpriteFrameTags.empty(); }

    GJPEGInput* GetJpegTablesInput() const { return pJpegTables; }
    void SetJpegTablesInput(GJPEGInput* input);
    // The JPEGTables tag's bytes (a later tag replaces them).
    const std::vector<UByte>& GetJpegTablesData() const { return JpegTablesData; }
    void SetJpegTablesData(const std::vector<UByte>& data) { JpegTablesData = data; }
    // Copies the rest of the current tag into memory (bounded by the tag).
    bool ReadTagBody(std::vector<UByte>* out);

    // Runs one tag through the loader table (code 1 is handled by callers).
    void DispatchTag(const GMvTagInfo& info);

private:
    bool CommitFrame(bool final);
    void DestroyPendingTags();
    // What the data lacks when it ends before the length in its header (a
    // cut file, a compressed stream that is corrupt or ends early); empty
    // when it is whole.
    GString DescribeShortData();
    // False when a compressed body read in full fails the stream's checksum.
    bool IsCompressedDataIntact();
    // The stream's positions are ints: no movie data is read past this one.
    // A header that gives more is held to it; when the data does go on past
    // it the movie is refused (RefuseDataPastEnd) rather than read as cut.
    static constexpr UInt32 MaxDataEnd = 0x7FFFFFFF;
    bool DataGoesPastEnd();
    void RefuseDataPastEnd();

    UInt32 ParseFlags;
    UInt64 ImageBytes = 0;
    GPtr<GMvMovieBindProcess> pBindProcess;
    GPtr<GMvMovieDataDef::LoadTaskData> pLoadData;
    GMvMovieDataDef* pDataDef;  // counted
    std::unique_ptr<GMvStream> Stream;
    GPtr<GFile> pFile;
    UInt32 FileStartPos;
    UInt32 FileEndPos;
    bool EndHeldToIntRange = false;  // the header's end lay past MaxDataEnd
    GJPEGInput* pJpegTables;
    std::vector<UByte> JpegTablesData;
    UInt32 LoadFlags;

    unsigned FrameImportCount = 0, FrameFontCount = 0, FrameResourceCount = 0;
    GMvImportData* pFrameImport = nullptr;
    GMvFontDataUseNode* pFrameFont = nullptr;
    GMvResourceDataNode* pFrameResource = nullptr;
    bool FramePending = false;  // records or a deferred frame end await a commit
    bool ExtraFrameWarned = false;

    GMvSpriteDef* pLoadingSprite;
    std::vector<GASExecuteTag*> FrameTags;
    std::vector<GASExecuteTag*> SpriteFrameTags;
    std::vector<GASExecuteTag*> InitActionTags;
    GMvStream* pAltStream;
    unsigned GradientCount = 0;
};
