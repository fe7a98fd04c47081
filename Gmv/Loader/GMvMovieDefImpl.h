// A movie's data bound with a set of binding states: resources created at
// bind time, imported symbols, font substitutions. Binding runs frame by
// frame, normally interleaved with loading.
#pragma once

#include "Gmv/Kernel/GMutex.h"
#include "Gmv/Loader/GMvLoadStates.h"
#include "Gmv/Loader/GMvMovieDef.h"
#include "Gmv/Loader/GMvTask.h"


class GMvLoaderImpl;
class GMvFontResource;

// Stack of definitions whose imports are being loaded (recursion check).
struct GMvMovieDefImplStack
{
    GMvMovieDefImpl* pDef;
    GMvMovieDefImplStack* pNext;
};

class GMvMovieDefImpl : public GMvMovieDef, public GMvResource, public GMvSharedState
{
public:
    enum BindStateType
    {
        BS_NotStarted = 0, BS_InProgress = 1, BS_Finished = 2, BS_Canceled = 3, BS_Error = 4,
        BS_StateMask = 0xF, BSF_Frame1Loaded = 0x100, BSF_LastFrameLoaded = 0x200,
    };

    class BindTaskData : public GRefCountBase<BindTaskData>
    {
    public:
        BindTaskData(GMvMovieDataDef* data, GMvMovieDefImpl* def, UInt32 loadFlags, bool fullyLoaded);
        ~BindTaskData() override;

        void SetBindState(unsigned state);
        // Binding was handed to another thread: from now on a wait for a
        // frame waits for that thread (which ends every wait when it binds,
        // fails or is abandoned) rather than reporting a binding never begun.
        void MarkHandedOn();
        unsigned GetBindState() const { return BindState.load(); }
        // True when a flag of the mask got set; false when binding ended first.
        bool WaitForBindStateFlags(unsigned mask);
        GMvMovieDefImpl* GetImportedMovie(unsigned index);
        void OnMovieDefRelease();

        void ResolveResource(GMvResourceBindData* out, const GMvResourceHandle& h);

        GMvMovieDataDef* pDataDef;
        GMvMovieDefImpl* pDefImpl;
        UInt32 LoadFlags;
        GMvResourceBinding ResourceBinding;
        std::vector<GMvMovieDefImpl*> ImportedMovies;  // counted; null for placeholder fonts
        GLock ImportedMoviesLock;
        std::atomic<unsigned> BindState{BS_NotStarted};
        GMutex BindMutex;
        GWaitCondition BindCond;
        std::atomic<unsigned> BindingFrame{0};
        // Written by the binding thread, read by players on theirs.
        std::atomic<unsigned> BytesLoaded{0};
        std::atomic<bool> BindingCanceled{false};
    };

    GMvMovieDefImpl(GMvMovieDataDef* data, GMvMovieDefBindStates* bindStates, GMvLoaderImpl* loader,
                    UInt32 loadFlags, GMvSharedStateImpl* delegateState, bool fullyLoaded = false);
    ~GMvMovieDefImpl() override;

    // ---- GMvResource
    GMvResourceKey GetKey() override;
    unsigned GetResourceTypeCode() const override { return RT_MovieDef; }
    using GMvResource::AddRef;
    using GMvResource::Release;

    // ---- GMvSharedState
    GMvSharedStateImpl* GetSharedImpl() const override { return pStateBag; }

    // ---- GMvMovieDef
    int GetVersion() const override { return pData->GetVersion(); }
    unsigned GetLoadingFrame() const override { return pBindData ? pBindData->BindingFrame.load() : 0; }
    // Bytes of the file up to the last bound frame.
    unsigned GetBytesLoaded() const { return pBindData ? pBindData->BytesLoaded.load() : 0; }
    float GetWidth() const override;
    float GetHeight() const override;
    unsigned GetFrameCount() const override { return pData->GetFrameCount(); }
    float GetFrameRate() const override { return pData->GetLoadTaskData()->Header.FPS; }
    GRectF GetFrameRect() const override;
    UInt32 GetSWFFlags() const override { return pData->GetSWFFlags(); }
    const char* GetFileURL() const override { return pData->GetFileURL().ToCStr(); }
    void WaitForLoadFinish() const override { pData->GetLoadTaskData()->WaitForLoadFinish(); }
    void WaitForFrame(unsigned frame) const override { pData->GetLoadTaskData()->WaitForFrame(frame); }
    UInt32 GetFileAttributes() const override { return pData->GetLoadTaskData()->FileAttributes; }
    unsigned GetMetadata(char* buffer, unsigned size) const override
    {
        return pData->GetLoadTaskData()->GetMetadata(buffer, size);
    }
    const GMvExporterInfo* GetExporterInfo() const override { return pData->GetExporterInfo(); }
    GMvMovieRoot* CreateInstance(bool initFirstFrame = true) override;
    void VisitImportedMovies(ImportVisitor* visitor) override;
    void VisitResources(ResourceVisitor* visitor, unsigned visitMask = ResVisit_AllImages) override;
    GMvResource* GetResource(const char* exportName) const override;

    // ---- lookups of the player
    // The character definition of an id (null when none); *owner gets the
    // definition that bound it.
    GMvCharacterDef* GetCharacterDef(int id, GMvMovieDefImpl** owner = nullptr);
    bool GetExportedResource(GMvResourceBindData* out, const GString& name, GMvMovieDefImpl* ignoreDef = nullptr);
    const GString* GetNameOfExportedResource(int id) const;
    GMvFontResource* GetFontResource(const char* name, unsigned styleFlags, FontSearchInfo* info);
    // The bound pair of this movie's first font that has glyph shapes and
    // can stand in for `wanted` (same name without case, compatible style);
    // false when none can.
    bool FindGlyphFont(const GMvFont* wanted, GMvResourceBindData* out) const;

    unsigned GetBindState() const { return pBindData ? pBindData->GetBindState() : BS_Error; }
    GMvMovieDataDef* GetDataDef() const { return pData; }
    BindTaskData* GetBindData() const { return pBindData; }
    GMvMovieDefBindStates* GetBindStates() const { return pBindStates; }
    GMvLoaderImpl* GetLoaderImpl() const { return pLoaderImpl; }
    GMvLog* GetLog() const;
    unsigned GetImportedMovieCount();

private:
    GPtr<GMvSharedStateImpl> pStateBag;
    GPtr<GMvLoaderImpl> pLoaderImpl;
    GPtr<GMvMovieDefBindStates> pBindStates;
    GPtr<BindTaskData> pBindData;
    GMvMovieDataDef* pData;  // counted
};

// Key of a bound movie: the data and the binding states.
class GMvMovieDefImplKey : public GRefCountBase<GMvMovieDefImplKey>
{
public:
    GMvMovieDefImplKey(GMvMovieDataDef* data, GMvMovieDefBindStates* bindStates);
    ~GMvMovieDefImplKey() override;
    static GMvResourceKey CreateKey(GMvMovieDataDef* data, GMvMovieDefBindStates* bindStates);

    GMvMovieDataDef* pData;  // counted
    GPtr<GMvMovieDefBindStates> pBindStates;
};

class GMvMovieBindProcess : public GMvLoaderTask, public GMvLogBase<GMvMovieBindProcess>
{
public:
    GMvMovieBindProcess(GMvLoadStates* ls, GMvMovieDefImpl* def, GMvMovieDefImplStack* importStack = nullptr);
    ~GMvMovieBindProcess() override;

    void Execute() override;
    void OnAbandon(bool started) override;
    // Binds the next loaded frame; returns the bind state's low four bits.
    unsigned BindNextFrame();
    GMvLog* GetLog() const;
    bool IsVerboseParse() const { return false; }
    // Sets the state of a binding not yet ended (0 or 1); one that finished,
    // was canceled or failed keeps its state (the process keeps the data of
    // a finished binding, which a late cancel of its load must not undo).
    void SetBindState(unsigned state);
    // The ids of the glyph textures that font packing makes.
    UInt32* GetGlyphTextureIdGen() { return &GlyphTextureIdGen; }

private:
    void FinishBinding(unsigned state);
    bool BindImport(GMvImportData* import);
    void BindPlaceholderFonts(GMvImportData* import);
    void ResolveImportSymbols(GMvImportData* import, GMvMovieDefImpl* importDef, bool selfImport);

    GMvFrameBindData* pFrameBindData;
    UInt32 GlyphTextureIdGen;
    GPtr<GMvMovieDefImpl::BindTaskData> pBindData;
    GMvMovieDataDef* pDataDef;
    bool StrippedData;
    GMvMovieDefImplStack ImportStack;  // own entry pushed while loading imports
    GMvMovieDefImplStack* pImportStackTop;
};
