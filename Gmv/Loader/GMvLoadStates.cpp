/*
 * Collects the states that one movie load uses. The binding states sit in a fixed eight-slot
 * array; their pointers are compared and hashed here, which tells apart two bindings of the same
 * data. The per-load states are copied from a shared source when the load begins. With these, a
 * load opens files through the bound opener, turns a URL info into a full URL (through an
 * installed builder, or by joining a relative name to its parent path), picks the image creator
 * and submits tasks. CloneForImport gives an imported movie the same states, and two path helpers
 * decide whether a name is absolute and cut a URL back to its folder.
 */
#include "Gmv/Loader/GMvLoadStates.h"

#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvLoader.h"
#include "Gmv/Loader/GMvZlibSupport.h"
#include "Gmv/Kernel/GUTF8Util.h"

#include <exception>

// Slot order must match the fixed indices used by the accessors in the header: for example, slot 1
// must stay the URL builder, because GetURLBuilder reads States[1].
const GMvState::StateType GMvMovieDefBindStates::Types[StateCount] = {
    GMvState::State_FileOpener,     GMvState::State_URLBuilder,     GMvState::State_ImageCreator,
    GMvState::State_ImportVisitor,  GMvState::State_GradientParams, GMvState::State_FontPackParams,
    GMvState::State_PreprocessShape, GMvState::State_FontCompactorParams,
};

GMvMovieDefBindStates::GMvMovieDefBindStates(GMvSharedState* source)
{
    // Every slot starts null, so a state type the source does not hold stays null and is skipped
    // by the destructor and by AddRef in the copy.
    SetRefCountMode(1);
    for (auto& s : States)
        s = nullptr;
    // With a null source the object holds no states at all; every accessor then returns null.
    if (source)
        source->GetStatesAddRef(States, Types, StateCount);
}

// The copy shares the same state objects and takes its own reference to each, so the copy compares
// equal to the original under operator== and releases its references independently.
GMvMovieDefBindStates::GMvMovieDefBindStates(const GMvMovieDefBindStates& other)
    : GRefCountBase<GMvMovieDefBindStates>()
{
    SetRefCountMode(1);
    for (unsigned i = 0; i < StateCount; ++i) {
        States[i] = other.States[i];
        if (States[i])
            States[i]->AddRef();
    }
}

GMvMovieDefBindStates::~GMvMovieDefBindStates()
{
    for (auto* s : States)
        if (s)
            s->Release();
}

bool GMvMovieDefBindStates::operator==(const GMvMovieDefBindStates& o) const
{
    // Equality is by identity and by slot: two bind-state objects are equal only when every slot
    // holds the very same state object, or both hold null.
    for (unsigned i = 0; i < StateCount; ++i)
        if (States[i] != o.States[i])
            return false;
    return true;
}

UPInt GMvMovieDefBindStates::GetHashCode() const
{
    // The pointers are XORed, so equal objects hash equally; for example, states at 0x1000 and
    // 0x3000 give x = 0x2000, and then 0x2000 ^ (0x2000 >> 7) = 0x2040.
    UPInt x = 0;
    for (auto* s : States)
        x ^= reinterpret_cast<UPInt>(s);
    return x ^ (x >> 7);
}

// ---- load states ----------------------------------------------------------------

GMvLoadStates::GMvLoadStates(GMvLoaderImpl* impl, GMvSharedState* sharedState, GMvMovieDefBindStates* bindStates)
    : pJpegSupport(nullptr), pZlibSupport(nullptr), pLoaderImpl(impl), ThreadedLoading(false)
{
    SetRefCountMode(1);
    // The weak library is only set when a loader implementation is given; CreateMovie refuses to
    // load when GetLib then returns null.
    if (impl)
        pWeakResourceLib = impl->GetWeakLib();
    // The explicit shared state wins over the loader implementation as the source of the per-load
    // states.
    GMvSharedState* source = sharedState ? sharedState : impl;
    // A fresh bind-state object is always built: either a copy of the given one, which keeps the
    // same identity under operator==, or one gathered from the source.
    if (bindStates)
        pBindStates = GPtr<GMvMovieDefBindStates>::Adopt(new GMvMovieDefBindStates(*bindStates));
    else
        pBindStates = GPtr<GMvMovieDefBindStates>::Adopt(new GMvMovieDefBindStates(source));
    // Without any source (as in CloneForImport), every per-load state below stays null for the
    // caller to fill.
    if (!source)
        return;
    pLog = source->GetState<GMvLog>(GMvState::State_Log);
    pParseControl = source->GetState<GMvParseControl>(GMvState::State_ParseControl);
    pProgressHandler = source->GetState<GMvProgressHandler>(GMvState::State_ProgressHandler);
    pFontCacheManager = source->GetState<GMvState>(GMvState::State_FontCacheManager);
    pTaskManager = source->GetState<GMvTaskManager>(GMvState::State_TaskManager);
    pRenderConfig = source->GetState<GMvRenderConfig>(GMvState::State_RenderConfig);
    // These two are held as raw pointers with a reference taken here, which the destructor
    // balances with Release.
    pJpegSupport = static_cast<GMvJpegSupport*>(source->GetStateAddRef(GMvState::State_JpegSupport));
    pZlibSupport = static_cast<GMvZlibSupport*>(source->GetStateAddRef(GMvState::State_ZlibSupport));
    pPNGState = source->GetState<GMvPNGState>(GMvState::State_PNGSupport);
}

GMvLoadStates::~GMvLoadStates()
{
    if (pJpegSupport)
        pJpegSupport->Release();
    if (pZlibSupport)
        pZlibSupport->Release();
}

GMvLoadStates* GMvLoadStates::CloneForImport() const
{
    // Both arguments are null, so the constructor copies only the bind states and skips the source
    // lookups; each field is then copied by hand, with a reference added for the two raw counted
    // pointers.
    auto* ls = new GMvLoadStates(nullptr, nullptr, pBindStates);
    ls->pLog = pLog;
    ls->pParseControl = pParseControl;
    ls->pProgressHandler = pProgressHandler;
    ls->pTaskManager = pTaskManager;
    ls->pFontCacheManager = pFontCacheManager;
    ls->pRenderConfig = pRenderConfig;
    ls->pJpegSupport = pJpegSupport;
    if (pJpegSupport)
        pJpegSupport->AddRef();
    ls->pZlibSupport = pZlibSupport;
    if (pZlibSupport)
        pZlibSupport->AddRef();
    ls->pPNGState = pPNGState;
    ls->pWeakResourceLib = pWeakResourceLib;
    ls->pLoaderImpl = pLoaderImpl;
    return ls;
}

GFile* GMvLoadStates::OpenFile(const char* url, UInt32 loadFlags)
{
    GMvFileOpener* opener = GetFileOpener();
    // A quiet open withholds the log from the opener and the missing-opener message, but a thrown
    // exception below is still logged.
    bool quiet = (loadFlags & GMvLoader::LoadQuietOpen) != 0;
    if (!opener) {
        if (!quiet && pLog)
            pLog->LogMessage(GMvLogConstants::Log_Error,
                             "Error: GMvLoader failed to open '%s', GMvFileOpener not installed\n", url);
        return nullptr;
    }
    GFile* file = nullptr;
    // An opener that throws is an opener that failed: the load ends with its
    // message instead of unwinding through the loader.
    try {
        file = opener->OpenFileEx(url, quiet ? nullptr : pLog.GetPtr());
    } catch (const std::exception& e) {
        if (pLog)
            pLog->LogMessage(GMvLogConstants::Log_Error, "Error: GMvLoader failed to open '%s': %s\n", url, e.what());
        file = nullptr;
    } catch (...) {
        if (pLog)
            pLog->LogMessage(GMvLogConstants::Log_Error, "Error: GMvLoader failed to open '%s': unknown error\n", url);
        file = nullptr;
    }
    // An opened file that reports itself invalid is released here and counts as a failed open, so
    // the caller only ever receives a usable file or null.
    if (file && !file->IsValid()) {
        file->Release();
        file = nullptr;
    }
    return file;
}

void GMvLoadStates::BuildURL(GString* result, const GMvURLInfo& info) const
{
    if (GMvURLBuilder* builder = pBindStates->GetURLBuilder()) {
        builder->BuildURL(result, info);
        return;
    }
    // A relative name with a parent path is joined to it, adding '/' only when the parent does not
    // already end in a separator; for example, "movies" and "a.swf" give "movies/a.swf", while
    // "movies/" gives the same result without a second slash.
    if (!GMv_IsPathAbsolute(info.FileName.ToCStr()) && !info.ParentPath.IsEmpty()) {
        GString url = info.ParentPath;
        // ParentPath is known to be non-empty here, so the index GetSize() - 1 is in range.
        char last = url[url.GetSize() - 1];
        if (last != '/' && last != '\\')
            url += "/";
        url += info.FileName;
        *result = url;
    } else {
        *result = info.FileName;
    }
}

void GMvLoadStates::SetRelativePathForDataDef(GMvMovieDataDef* data)
{
    GString path = data->GetFileURL();
    // A URL without any separator leaves the relative path empty, so later relative names are used
    // as they stand.
    if (GMv_ExtractFilePath(&path))
        RelativePath = path;
    else
        RelativePath = "";
}

GMvImageCreator* GMvLoadStates::GetImageCreatorForLoad(UInt32 loadFlags) const
{
    // Keeping bind data, or a creator that keeps image data, yields null; this value goes into the
    // movie file key, so these loads are keyed apart from loads that use the creator.
    if (loadFlags & GMvLoader::LoadKeepBindData)
        return nullptr;
    GMvImageCreator* creator = pBindStates->GetImageCreator();
    return (creator && !creator->IsKeepingImageData()) ? creator : nullptr;
}

bool GMvLoadStates::SubmitTask(GMvTask* task)
{
    // False when no task manager is installed or it refuses the task; callers then run the task
    // inline.
    return pTaskManager && pTaskManager->AddTask(task);
}

bool GMv_IsPathAbsolute(const char* path)
{
    // A null or empty path counts as absolute, so BuildURL uses the file name unchanged; so does a
    // leading slash or backslash.
    if (!path || !*path || *path == '/' || *path == '\\')
        return true;
    const char* p = path;
    for (;;) {
        UInt32 c = GUTF8Util::DecodeNextChar(&p);
        if (c == 0)
            return false;
        if (c == '/' || c == '\\')
            return false;
        if (c == ':') {
            UInt32 next = GUTF8Util::DecodeNextChar(&p);
            if (next == '/' || next == '\\')
                return true;
            if (next == 0)
                return false;
        }
    }
}

bool GMv_ExtractFilePath(GString* path)
{
    const char* s = path->ToCStr();
    SPInt last = -1;
    // Plain byte scan for the last '/' or '\'; for example, "dir/sub\\f.swf" keeps "dir/sub\\",
    // and "a.swf" returns false.
    for (UPInt i = 0; i < path->GetSize(); ++i)
        if (s[i] == '/' || s[i] == '\\')
            last = static_cast<SPInt>(i);
    if (last < 0)
        return false;
    *path = GString(s, static_cast<UPInt>(last + 1));
    return true;
}
