// The states one load works with, fixed when the load starts, and the
// binding states that are part of a bound movie's identity.
#pragma once

#include "Gmv/Loader/GMvPNGState.h"
#include "Gmv/Loader/GMvStates.h"

#include <vector>

// Forward declarations: the header only uses these types through pointers.
class GMvLoaderImpl;
class GMvResourceWeakLib;
class GMvImageCreator;
class GMvJpegSupport;
class GMvZlibSupport;
class GMvFontCacheManager;
class GMvMovieDataDef;
class GMvMovieDefImpl;
class GMvTask;

// Inputs to URL building: what the URL is for, the name as given, and the folder that a relative
// name is joined to.
struct GMvURLInfo
{
    // Passed through to an installed URL builder; the default joining in BuildURL ignores it.
    enum UseType
    {
        Use_Default = 0,
        Use_Import = 1,
        Use_ImageFile = 2,
        Use_LoadMovie = 3,
        Use_LoadVars = 4,
        Use_LoadXML = 5,
        Use_LoadCSS = 6
    };
    UseType Use;
    GString FileName;
    GString ParentPath;

    // The parent path defaults to empty, which makes BuildURL use the file name unchanged.
    GMvURLInfo(UseType use, const GString& fileName, const GString& parentPath = GString())
        : Use(use), FileName(fileName), ParentPath(parentPath) {}
};

// The binding states that take part in a bound movie's identity. BindMovieDef builds the
// movie-definition key from the data and this object, so equal objects share one bound definition.
class GMvMovieDefBindStates : public GRefCountBase<GMvMovieDefBindStates>
{
public:
    // Must equal the number of entries in Types and the highest accessor index plus one.
    enum { StateCount = 8 };
    static const GMvState::StateType Types[StateCount];

    explicit GMvMovieDefBindStates(GMvSharedState* source);
    GMvMovieDefBindStates(const GMvMovieDefBindStates& other);
    ~GMvMovieDefBindStates() override;

    // No range check: i must be below StateCount.
    GMvState* Get(unsigned i) const { return States[i]; }
    GMvFileOpener* GetFileOpener() const { return reinterpret_cast<GMvFileOpener*>(States[0]); }
    GMvURLBuilder* GetURLBuilder() const { return static_cast<GMvURLBuilder*>(States[1]); }
    GMvImageCreator* GetImageCreator() const { return reinterpret_cast<GMvImageCreator*>(States[2]); }
    GMvImportVisitor* GetImportVisitor() const { return static_cast<GMvImportVisitor*>(States[3]); }
    GMvState* GetGradientParams() const { return States[4]; }
    GMvState* GetFontPackParams() const { return States[5]; }
    GMvState* GetPreprocessShape() const { return States[6]; }
    GMvState* GetFontCompactorParams() const { return States[7]; }

    bool operator==(const GMvMovieDefBindStates& o) const;
    UPInt GetHashCode() const;

private:
    // Null for any type the source lacked; each non-null slot holds its own reference, which the
    // destructor releases.
    GMvState* States[StateCount];  // each counted
};

// The per-load state snapshot, shared by reference count between a load, its tasks and, through
// CloneForImport, imported movies.
class GMvLoadStates : public GRefCountBase<GMvLoadStates>
{
public:
    // With only an implementation given, the states are read from it; a shared state given as well
    // takes precedence, and bind states given are copied rather than adopted.
    GMvLoadStates(GMvLoaderImpl* impl, GMvSharedState* sharedState = nullptr,
                  GMvMovieDefBindStates* bindStates = nullptr);
    ~GMvLoadStates() override;

    GMvLog* GetLog() const { return pLog; }
    GMvParseControl* GetParseControl() const { return pParseControl; }
    GMvProgressHandler* GetProgressHandler() const { return pProgressHandler; }
    GMvTaskManager* GetTaskManager() const { return pTaskManager; }
    GMvRenderConfig* GetRenderConfig() const { return pRenderConfig; }
    GMvJpegSupport* GetJpegSupport() const { return pJpegSupport; }
    GMvZlibSupport* GetZlibSupport() const { return pZlibSupport; }
    GMvPNGState* GetPNGState() const { return pPNGState; }
    GMvMovieDefBindStates* GetBindStates() const { return pBindStates; }
    // Reads the opener from the bind states, since the opener is part of the binding identity.
    GMvFileOpener* GetFileOpener() const { return pBindStates->GetFileOpener(); }
    GMvResourceWeakLib* GetLib() const { return pWeakResourceLib; }
    GMvLoaderImpl* GetLoaderImpl() const { return pLoaderImpl; }

    const GString& GetRelativePath() const { return RelativePath; }
    void SetRelativePath(const GString& path) { RelativePath = path; }
    void SetRelativePathForDataDef(GMvMovieDataDef* data);
    // Set by CreateMovie when the load flags ask for a load on another thread.
    bool IsThreadedLoading() const { return ThreadedLoading; }
    void SetThreadedLoading(bool on) { ThreadedLoading = on; }

    // A counted file with one reference for the caller, or null.
    GFile* OpenFile(const char* url, UInt32 loadFlags);
    void BuildURL(GString* result, const GMvURLInfo& info) const;
    // Null when the flags keep bind data or the creator keeps image data.
    GMvImageCreator* GetImageCreatorForLoad(UInt32 loadFlags) const;
    bool SubmitTask(GMvTask* task);
    // Returns a new object that holds the same states and the same binding identity.
    GMvLoadStates* CloneForImport() const;

    // Returned by reference so that callers can add definitions in place.
    std::vector<GPtr<GMvMovieDefImpl>>& GetGlyphsDefs() { return GlyphsDefs; }

private:
    GPtr<GMvMovieDefBindStates> pBindStates;
    GPtr<GMvLog> pLog;
    GPtr<GMvParseControl> pParseControl;
    GPtr<GMvProgressHandler> pProgressHandler;
    GPtr<GMvTaskManager> pTaskManager;
    GPtr<GMvState> pFontCacheManager;
    GPtr<GMvRenderConfig> pRenderConfig;
    // Raw pointers with one reference each, taken in the constructor or in CloneForImport and
    // released in the destructor.
    GMvJpegSupport* pJpegSupport;   // counted
    GMvZlibSupport* pZlibSupport;   // counted
    GPtr<GMvPNGState> pPNGState;
    GPtr<GMvResourceWeakLib> pWeakResourceLib;
    GPtr<GMvLoaderImpl> pLoaderImpl;
    GString RelativePath;
    bool ThreadedLoading;
    std::vector<GPtr<GMvMovieDefImpl>> GlyphsDefs;
};

// Path helpers of URL building.
bool GMv_IsPathAbsolute(const char* path);
// Cuts the path after its last separator; false (path unchanged) without one.
bool GMv_ExtractFilePath(GString* path);
