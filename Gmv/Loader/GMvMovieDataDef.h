// The unbound data of one movie file, parsed once and shared by every
// binding and instance: header, frames and their execute tags, character
// definitions by id, exports, imports, fonts and the load progress.
#pragma once

#include "Gmv/Loader/GMvCharacterDef.h"
#include "Gmv/Loader/GMvResourceLib.h"
#include "Gmv/Loader/GMvStreamRecords.h"
#include "Gmv/Kernel/GMutex.h"
#include "Gmv/Kernel/GMvState.h"
#include "Gmv/Kernel/GPtr.h"

#include <atomic>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class GMvLoadStates;
class GMvFont;
class GMvMovieDefImpl;
struct GMvResourceBindData;

// Holds the exporter record with its own string copies. Set points pPrefix and pSWFName at the
// buffers of this object's Prefix and SWFName, so the C strings follow this object's data rather
// than the caller's.
struct GMvExporterInfo
{
    UInt32 Format = 0;      // image format; 0 = no ExporterInfo
    // Points at an empty literal until Set aims it at Prefix; the same holds for pSWFName and
    // SWFName.
    const char* pPrefix = "";
    const char* pSWFName = "";
    UInt16 Version = 0;
    UInt32 ExtraFlags = 0;
    GString Prefix;
    GString SWFName;

    void Set(UInt32 format, UInt16 version, const GString& prefix, const GString& swfName, UInt32 flags)
    {
        Format = format;
        Version = version;
        Prefix = prefix;
        SWFName = swfName;
        ExtraFlags = flags;
        // The pointers are taken only after the assignments above, so they refer to the new
        // contents; they stay valid until Prefix or SWFName is next changed.
        pPrefix = Prefix.ToCStr();
        pSWFName = SWFName.ToCStr();
    }
    GMvExporterInfo& operator=(const GMvExporterInfo& o)
    {
        // Copies from o's GString members, not from o's raw pointers, so this object never keeps
        // pointers into o.
        Set(o.Format, o.Version, o.Prefix, o.SWFName, o.ExtraFlags);
        return *this;
    }
};

struct GMvMovieHeaderData
{
    // Bit values tested against SWFFlags below.
    enum SWFFlags { SWF_Compressed = 0x1, SWF_Stripped = 0x10 };
    UInt32 FileLength = 0;
    int Version = -1;
    GRectF FrameRect;
    float FPS = 1.0f;
    UInt32 FrameCount = 1;
    UInt32 SWFFlags = 0;
    GMvExporterInfo ExporterInfo;
};

// Resource data created at bind time: the interface knows how to count the
// data and how to turn it into a resource.
class GMvResourceData
{
public:
    // Gives opaque data its reference counting and its conversion into a bound resource;
    // GMvResourceData only stores the pair and forwards to it.
    class DataInterface
    {
    public:
        virtual ~DataInterface() {}
        virtual void AddRef(void* data) = 0;
        virtual void Release(void* data) = 0;
        virtual bool CreateResource(void* data, GMvResourceBindData* out, GMvLoadStates* ls) const = 0;
    };

    GMvResourceData() : pInterface(nullptr), hData(nullptr) {}
    // A non-null interface takes one reference on the data, and the destructor gives it back; with
    // a null interface the data is neither counted nor used.
    GMvResourceData(DataInterface* ifc, void* data) : pInterface(ifc), hData(data)
    {
        if (pInterface) pInterface->AddRef(hData);
    }
    // A copy shares the same data handle and adds its own reference.
    GMvResourceData(const GMvResourceData& o) : GMvResourceData(o.pInterface, o.hData) {}
    ~GMvResourceData() { if (pInterface) pInterface->Release(hData); }
    GMvResourceData& operator=(const GMvResourceData& o)
    {
        // The new reference is taken before the old one is dropped, so assigning an object to
        // itself never releases the last reference before it is taken again.
        if (o.pInterface) o.pInterface->AddRef(o.hData);
        if (pInterface) pInterface->Release(hData);
        pInterface = o.pInterface;
        hData = o.hData;
        return *this;
    }
    bool CreateResource(GMvResourceBindData* out, GMvLoadStates* ls) const
    {
        // With no interface this returns false and leaves out untouched.
        return pInterface && pInterface->CreateResource(hData, out, ls);
    }
    void* GetData() const { return hData; }

private:
    DataInterface* pInterface;
    void* hData;
};

// One ImportAssets tag.
struct GMvImportData : public GNewOverrideBase
{
    // One imported name: the character id it is bound to in this movie, and the binding slot that
    // receives the imported resource.
    struct Symbol
    {
        GString SymbolName;
        int CharacterId;
        unsigned BindIndex;
    };
    std::vector<Symbol> Imports;
    GString SourceUrl;
    unsigned Frame = 0;
    unsigned ImportIndex = 0;
    // Atomic link so a binding thread can walk the list while the loader is still appending to it
    // through GMvAppendList.
    std::atomic<GMvImportData*> pNext{nullptr};

    // A null URL is stored as an empty string.
    GMvImportData(const char* url, unsigned frame) : SourceUrl(url ? url : ""), Frame(frame) {}
    // A null name is stored as an empty string.
    void AddSymbol(const char* name, int id, unsigned bindIndex) { Imports.push_back({GString(name ? name : ""), id, bindIndex}); }
};

struct GMvFontDataUseNode : public GNewOverrideBase
{
    int Id;
    GPtr<GMvFont> pFontData;
    unsigned BindIndex;
    std::atomic<GMvFontDataUseNode*> pNext{nullptr};
    GMvFontDataUseNode(int id, GMvFont* font, unsigned index);
    ~GMvFontDataUseNode();
};

struct GMvResourceDataNode : public GNewOverrideBase
{
    GMvResourceData Data;
    unsigned BindIndex;
    std::atomic<GMvResourceDataNode*> pNext{nullptr};
    GMvResourceDataNode(const GMvResourceData& data, unsigned index) : Data(data), BindIndex(index) {}
};

// What binding needs of one loaded frame.
struct GMvFrameBindData : public GNewOverrideBase
{
    unsigned Frame = 0;
    unsigned BytesLoaded = 0;
    unsigned FontCount = 0;
    GMvFontDataUseNode* pFontData = nullptr;
    unsigned ImportCount = 0;
    GMvImportData* pImportData = nullptr;
    unsigned ResourceCount = 0;
    GMvResourceDataNode* pResourceData = nullptr;
    std::atomic<GMvFrameBindData*> pNextFrame{nullptr};
};

// Singly linked list with one appending thread and any number of readers. Readers start from the
// atomic pFirst and follow the atomic pNext links. pLast is plain and is used only by the writer,
// so Append must not be called from two threads at once. A node must be fully built before Append,
// because readers can see it as soon as the store is made.
template <class T>
struct GMvAppendList
{
    std::atomic<T*> pFirst{nullptr};
    T* pLast = nullptr;
    void Append(T* node)
    {
        // The first node goes into pFirst and every later node into the old tail's pNext. For
        // example, appending A then B leaves pFirst = A, A.pNext = B and pLast = B.
        if (pLast)
            pLast->pNext.store(node);
        else
            pFirst.store(node);
        pLast = node;
    }
};

// Thin owner of one LoadTaskData. Its timeline accessors only forward to that data, so every
// binding that holds this definition sees the same frames and resources.
class GMvMovieDataDef : public GMvTimelineDef
{
public:
    enum MovieDataType { MT_Empty = 0, MT_Flash = 1, MT_Image = 2 };
    // Load progress; the last three values end loading.
    enum LoadStateType { LS_Uninitialized = 0, LS_LoadingFrames = 1, LS_LoadFinished = 2,
                         LS_LoadCanceled = 3, LS_LoadError = 4 };

    // The shared, reference-counted result of parsing one file. The load process writes it through
    // the writer methods while bindings read frames, handles and lists through the reader methods,
    // in parallel.
    class LoadTaskData : public GRefCountBase<LoadTaskData>
    {
    public:
        explicit LoadTaskData(const char* url);
        ~LoadTaskData() override;

        // Memory that lives as long as the data (bump-allocated blocks).
        void* AllocTagMemory(UPInt bytes);

        // ---- readers
        unsigned GetFrameCount() const { return Header.FrameCount; }
        // Atomic load, so another thread can poll progress without taking LoadMutex.
        unsigned GetLoadingFrame() const { return LoadingFrame.load(); }
        LoadStateType GetLoadState() const { return LoadState.load(); }
        const GMvTimelineDef::Frame GetPlaylist(int frame) const;
        bool GetInitActions(GMvTimelineDef::Frame* out, int frame) const;
        bool GetLabeledFrame(const char* label, unsigned* frame, bool translateNumbers) const;
        unsigned GetMetadata(char* buffer, unsigned size) const;
        void WaitForLoadFinish();
        void WaitForFrame(unsigned frame);
        bool GetResourceHandle(GMvResourceHandle* handle, int id) const;
        bool GetExportedHandle(GMvResourceHandle* handle, const GString& name) const;
        const GString* GetNameOfExportedResource(int id) const;
        GMvFont* GetFontById(int id) const;
        void ResetFrames();

        // ---- writers (the load process and the tag loaders)
        void AddResource(int id, GMvResource* res);
        // Post-increment: the first call returns 0 and the next returns 1. The counter is not
        // atomic, so only the loading side may call this.
        unsigned AllocBindIndex() { return NextBindIndex++; }
        void AddResourceHandle(int id, const GMvResourceHandle& h);
        void AddExport(const GString& name, const GMvResourceHandle& h, int id);
        void AddFrameName(const GString& label, unsigned frame);
        void SetMetadata(const UByte* bytes, unsigned length);
        // Sizes the frame arrays to the header's frame count.
        void InitFrameArrays();
        // Moves the tags into the frame's lists (copied into tag memory).
        bool SetFrameTags(unsigned frame, std::vector<GASExecuteTag*>& tags,
                          std::vector<GASExecuteTag*>& initTags);
        void SetLoadState(LoadStateType state, unsigned frames, bool notify);
        void NotifyAll() { LoadCond.NotifyAll(); }

        GMvMovieHeaderData Header;
        GString FileURL;
        UInt32 FileAttributes = 0;
        // The load state, the loading frame and the cancel flag are atomic so that readers on
        // other threads can check them without a lock.
        std::atomic<LoadStateType> LoadState{LS_Uninitialized};
        std::atomic<unsigned> LoadingFrame{0};
        std::atomic<bool> LoadingCanceled{false};
        unsigned TagCount = 0;
        // The thread running the parse: waits made on it would never end.
        // Written under LoadMutex; atomic because a binding's wait reads it
        // under its own lock.
        std::atomic<std::thread::id> LoadingThread;
        // Paired with LoadCond for the waits on frames and on the end of loading; NotifyAll wakes
        // every waiter.
        mutable GMutex LoadMutex;
        GWaitCondition LoadCond;

        // The four lists are appended only by the loader and walked lock-free by bindings.
        GMvAppendList<GMvFrameBindData> BindFrames;
        GMvAppendList<GMvImportData> Imports;
        GMvAppendList<GMvFontDataUseNode> Fonts;
        GMvAppendList<GMvResourceDataNode> ResourceDatas;
        // Source of the values AllocBindIndex hands out.
        unsigned NextBindIndex = 0;
        unsigned ImportCount = 0;

    private:
        // AllocTagMemory serves requests from the current block, starting at pTagMemCursor, with
        // TagMemLeft bytes still free; the blocks are chained through pNext.
        struct TagBlock { TagBlock* pNext; };
        TagBlock* pTagBlocks = nullptr;
        UByte* pTagMemCursor = nullptr;
        UPInt TagMemLeft = 0;

        mutable GLock ResourceLock;
        std::unordered_map<int, GMvResourceHandle> Resources;
        std::unordered_map<std::string, std::pair<GString, GMvResourceHandle>> Exports;  // lower-case key
        std::unordered_map<int, GString> ExportNames;
        UByte* pMetadata = nullptr;
        unsigned MetadataSize = 0;

        mutable GLock FrameLock;
        std::vector<GMvTimelineDef::Frame> Playlist;
        // The frames' init-action lists, with InitActionsCount kept beside them.
        std::vector<GMvTimelineDef::Frame> InitActionList;
        unsigned InitActionsCount = 0;
        std::unordered_map<std::string, unsigned> NamedFrames;  // lower-case key
    };

    GMvMovieDataDef(const GMvResourceKey& key, MovieDataType type, const char* url);
    ~GMvMovieDataDef() override;

    GMvResourceKey GetKey() override { return FileKey; }
    unsigned GetResourceTypeCode() const override { return RT_MovieDataDef; }

    int GetVersion() const { return pData->Header.Version; }
    unsigned GetFrameCount() const override { return pData->GetFrameCount(); }
    const Frame GetPlaylist(int frame) const override { return pData->GetPlaylist(frame); }
    bool GetInitActions(Frame* frame, int n) const override { return pData->GetInitActions(frame, n); }
    bool GetLabeledFrame(const char* label, unsigned* frame, bool translate = true) override
    {
        return pData->GetLabeledFrame(label, frame, translate);
    }
    unsigned GetLoadingFrame() const override { return pData->GetLoadingFrame(); }
    UInt32 GetSWFFlags() const { return pData->Header.SWFFlags; }
    const GString& GetFileURL() const { return pData->FileURL; }
    UInt32 GetFileLength() const { return pData->Header.FileLength; }
    const GMvExporterInfo* GetExporterInfo() const
    {
        // A zero Format yields null rather than a pointer to a blank record.
        return pData->Header.ExporterInfo.Format ? &pData->Header.ExporterInfo : nullptr;
    }
    MovieDataType GetDataType() const { return DataType; }
    LoadTaskData* GetLoadTaskData() const { return pData; }

    // One-frame movie of an image (character 0 the image, 1 a shape over it).
    void InitImageMovie(UInt32 fileLength, GMvResource* imageResource, bool smoothing);

private:
    GMvResourceKey FileKey;
    MovieDataType DataType;
    // Shared with every binding that holds this definition.
    GPtr<LoadTaskData> pData;
};

// Key data of a movie file: URL, modification time, opener, image creator
// and the load-time shape state.
class GMvMovieDataDefFileKeyData : public GRefCountBase<GMvMovieDataDefFileKeyData>
{
public:
    GMvMovieDataDefFileKeyData(const char* url, SInt64 modifyTime, GMvState* opener,
                               GMvState* imageCreator, GMvState* preprocessShape)
        : FileName(url), ModifyTime(modifyTime), pOpener(opener), pImageCreator(imageCreator),
          pPreprocessShape(preprocessShape)
    {
        SetRefCountMode(1);
    }
    GString FileName;
    SInt64 ModifyTime;
    GPtr<GMvState> pOpener, pImageCreator, pPreprocessShape;
};

GMvResourceKey GMv_CreateMovieFileKey(const char* url, SInt64 modifyTime, GMvState* opener,
                                      GMvState* imageCreator, GMvState* preprocessShape);
