/*
 * Turns a URL into a bound movie definition. The loader builds its implementation and resource
 * library and seeds the shared states. CreateMovie builds load states and calls
 * CreateMovieFromLoadStates, which keys the file in the resource library so loads of one file
 * share one data definition, detects the format from the leading bytes, and starts either an image
 * load task or a load process. BindMovieDef keys the data with the binding states so equal
 * bindings share one movie definition. FinishMovieDef runs or submits the bind process, rejects
 * import cycles and waits for the frames the flags ask for.
 */
#include "Gmv/Loader/GMvLoader.h"

#include "Gmv/Loader/GMvPNGState.h"

#include "Gmv/Loader/GMvImageMovie.h"
#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvLoadProcess.h"
#include "Gmv/Loader/GMvTagTable.h"
#include "Gmv/Loader/GMvZlibSupport.h"
#include "Gmv/Loader/GMvRuntimeHooks.h"
#include "Gmv/Kernel/GStd.h"

#include <cstring>

// ---- GMvLoader -----------------------------------------------------------------

GMvLoader::GMvLoader(GMvFileOpener* fileOpener, GMvZlibSupport* zlib, GMvJpegSupport* jpeg)
    : pImpl(nullptr), pStrongResourceLib(nullptr)
{
    // Both allocations are non-throwing; on failure pImpl stays null, and every public method here
    // checks pImpl before use, so a failed loader simply yields no movies.
    pStrongResourceLib = new (std::nothrow) GMvResourceLib();
    if (!pStrongResourceLib)
        return;
    pImpl = new (std::nothrow) GMvLoaderImpl(pStrongResourceLib);
    if (!pImpl)
        return;
    SetState(GMvState::State_FileOpener, fileOpener);
    // The default parse control is created with flags 0 and is replaced when a caller sets its
    // own.
    GPtr<GMvParseControl> pc = GPtr<GMvParseControl>::Adopt(new GMvParseControl(0));
    SetState(GMvState::State_ParseControl, pc);
    SetState(GMvState::State_ZlibSupport, zlib);
    SetState(GMvState::State_JpegSupport, jpeg);
}

GMvLoader::~GMvLoader()
{
    if (pImpl)
        pImpl->Release();
    if (pStrongResourceLib)
        pStrongResourceLib->Release();
}

GMvSharedStateImpl* GMvLoader::GetSharedImpl() const
{
    return pImpl ? pImpl->GetSharedImpl() : nullptr;
}

bool GMvLoader::CheckTagLoader(int tagType) const
{
    // True only when the loader was built and the tag table has a loader for this code.
    return pImpl && GMv_GetTagLoader(tagType) != nullptr;
}

GMvMovieDefImpl* GMvLoader::CreateMovie(const char* url, UInt32 loadFlags)
{
    if (!url || !*url || !pImpl)
        return nullptr;
    GPtr<GMvLoadStates> ls = GPtr<GMvLoadStates>::Adopt(new GMvLoadStates(pImpl));
    if (loadFlags & LoadOnThread)
        ls->SetThreadedLoading(true);
    // The load states take their library from the implementation's weak library; without it no key
    // can be bound, so the load ends here.
    if (!ls->GetLib())
        return nullptr;
    return GMvLoaderImpl::CreateMovieFromLoadStates(ls, GMvURLInfo(GMvURLInfo::Use_Default, url), loadFlags,
                                                    nullptr);
}

// ---- GMvLoaderImpl -----------------------------------------------------------------

GMvLoaderImpl::GMvLoaderImpl(GMvResourceLib* lib)
{
    SetRefCountMode(1);
    // Seeds the state bag with a log and a non-keeping image creator; the font pack params slot is
    // set to null explicitly.
    pStateBag = GPtr<GMvSharedStateImpl>::Adopt(new GMvSharedStateImpl(nullptr));
    if (lib)
        pWeakResourceLib = lib->GetWeakLib();
    GPtr<GMvState> s;
    s = GPtr<GMvState>::Adopt(new GMvLog());
    SetState(GMvState::State_Log, s);
    s = GPtr<GMvState>::Adopt(new GMvImageCreator(false));
    SetState(GMvState::State_ImageCreator, s);
    SetState(GMvState::State_FontPackParams, nullptr);
    // Each runtime hook is optional; a state whose hook is absent is simply not set.
    const GMvRuntimeHooks hooks = GMv_GetRuntimeHooks();
    if (hooks.CreateFontCacheManager) {
        s = GPtr<GMvState>::Adopt(hooks.CreateFontCacheManager(true));
        SetState(GMvState::State_FontCacheManager, s);
    }
    if (hooks.CreateTextClipboard) {
        s = GPtr<GMvState>::Adopt(hooks.CreateTextClipboard());
        SetState(GMvState::State_TextClipboard, s);
    }
    if (hooks.CreateTextKeyMap) {
        s = GPtr<GMvState>::Adopt(hooks.CreateTextKeyMap());
        SetState(GMvState::State_TextKeyMap, s);
    }
}

GMvLoaderImpl::~GMvLoaderImpl()
{
    GPtr<GMvTaskManager> tm = GetState<GMvTaskManager>(GMvState::State_TaskManager);
    // Load tasks are only abandoned when a task manager is installed.
    if (tm) {
        std::list<GMvLoaderTask*> tasks;
        {
            GLock::Locker lock(&LoadProcessesLock);
            // The list is swapped out under the lock so AbandonTask runs without holding it; each
            // task's back pointer is cleared before it is abandoned.
            tasks.swap(LoadProcesses);
        }
        for (GMvLoaderTask* t : tasks) {
            t->pLoaderImpl = nullptr;
            tm->AbandonTask(t);
        }
    }
}

GMvLog* GMvLoaderImpl::GetLog() const
{
    // The bag keeps the log alive; the borrowed pointer is only used at once.
    GPtr<GMvLog> log = GetState<GMvLog>(GMvState::State_Log);
    return log.GetPtr();
}

void GMvLoaderImpl::RegisterLoadProcess(GMvLoaderTask* task)
{
    GLock::Locker lock(&LoadProcessesLock);
    LoadProcesses.push_back(task);
}

void GMvLoaderImpl::UnRegisterLoadProcess(GMvLoaderTask* task)
{
    GLock::Locker lock(&LoadProcessesLock);
    LoadProcesses.remove(task);
}

int GMvLoaderImpl::DetectFileFormat(GFile* file)
{
    if (!file)
        return GMvLoader::File_Unopened;
    // The read position is restored, so the caller's later reads start where they did before
    // detection.
    int pos = file->Tell();
    UByte header[4] = {0, 0, 0, 0};
    int got = file->Read(header, 4);
    file->Seek(pos, GFileConstants::Seek_Set);
    if (got <= 0)
        return GMvLoader::File_Unknown;
    // Only the bytes that arrived are compared.
    auto starts = [&](const char* sig, int n) { return got >= n && std::memcmp(header, sig, n) == 0; };
    if (starts("FWS", 3) || starts("CWS", 3))
        return GMvLoader::File_SWF;
    if (starts("GMV", 3) || starts("CMV", 3))
        return GMvLoader::File_GMV;
    if (starts("DDS", 3))
        return GMvLoader::File_DDS;
    if (starts("GIF8", 4))
        return GMvLoader::File_GIF;
    if (got >= 4 && header[0] == 0x89 && header[1] == 'P' && header[2] == 'N' && header[3] == 'G')
        return GMvLoader::File_PNG;
    if (got >= 2 && header[0] == 0xFF && header[1] == 0xD8)
        return GMvLoader::File_JPEG;
    // TGA has no signature checked here, so it is recognized only by a ".tga" extension, compared
    // without regard to case.
    const char* path = file->GetFilePath();
    if (path) {
        const char* dot = std::strrchr(path, '.');
        if (dot && G_stricmp(dot, ".tga") == 0)
            return GMvLoader::File_TGA;
    }
    return GMvLoader::File_Unknown;
}

GImage* GMvLoaderImpl::LoadBuiltinImage(GFile* file, int format, int use, GMvLog* log, GMvJpegSupport* jpeg,
                                        GMvPNGState* png)
{
    const char* path = (file && file->GetFilePath()) ? file->GetFilePath() : "";
    // Formats without a case here, including GIF, log the default failure message and return null.
    switch (format) {
    case GMvLoader::File_JPEG:
        if (!jpeg) {
            if (log)
                log->LogMessage(GMvLogConstants::Log_Message,
                                "Unable to load JPEG at URL \"%s\" - libjpeg not included\n", path);
            return nullptr;
        }
        {
            GString failure;
            GImage* image = jpeg->ReadImage(file, &failure);
            if (!image && log)
                log->LogMessage(GMvLogConstants::Log_Error, "Error: the JPEG picture \"%s\" cannot be decoded: %s\n",
                                path, failure.IsEmpty() ? "the JPEG decoder gives no picture" : failure.ToCStr());
            return image;
        }
    case GMvLoader::File_PNG:
        if (!png) {
            if (log)
                log->LogMessage(GMvLogConstants::Log_Message,
                                "Unable to load PNG at URL \"%s\" - GMvPNGState not set\n", path);
            return nullptr;
        }
        return png->ReadImage(file);
    case GMvLoader::File_TGA:
        // A use of 3 asks the TGA reader for an alpha-only image; any other use keeps the file's
        // own format.
        return GImage::ReadTga(file, use == 3 ? GImageBase::Image_A_8 : GImageBase::Image_None);
    case GMvLoader::File_DDS:
        return GImage::ReadDDS(file);
    default:
        if (log)
            log->LogMessage(GMvLogConstants::Log_Message, "Default image loader failed to load '%s'", path);
        return nullptr;
    }
}

static GMvLog* GMv_LogOf(GMvLoadStates* ls) { return ls ? ls->GetLog() : nullptr; }

GMvMovieDefImpl* GMvLoaderImpl::CreateMovieFromLoadStates(GMvLoadStates* ls, const GMvURLInfo& urlInfo,
                                                          UInt32 loadFlags, GMvMovieDefImplStack* importStack)
{
    GString url;
    ls->BuildURL(&url, urlInfo);
    // Binding before the data is resolved is the default; only an ordered load without
    // LoadImportBindsFirst resolves first.
    bool bindFirst = (loadFlags & GMvLoader::LoadImportBindsFirst) || !(loadFlags & GMvLoader::LoadOrdered);
    GMvLog* log = GMv_LogOf(ls);

    GMvFileOpener* opener = ls->GetFileOpener();
    SInt64 modifyTime = 0;
    if (opener) {
        // A modify-time query that throws is treated as time 0; the key is still built and the
        // load goes on.
        try {
            modifyTime = opener->GetFileModifyTime(url.ToCStr());
        } catch (...) {
            modifyTime = 0;
        }
    }
    // The key combines URL, modify time, opener, the creator chosen for these flags and the
    // preprocess-shape state, so a change in any of these keys the file apart.
    GMvResourceKey key = GMv_CreateMovieFileKey(url.ToCStr(), modifyTime, opener,
                                                reinterpret_cast<GMvState*>(ls->GetImageCreatorForLoad(loadFlags)),
                                                ls->GetBindStates()->GetPreprocessShape());
    GMvResourceLib::BindHandle handle;
    // Another load already owns this key, or has resolved it. This one waits for that result and
    // only binds; a null result logs the error text stored by the owner's CancelResolve.
    if (ls->GetLib()->BindResourceKey(&handle, key) != GMvResourceLib::BindHandle::RS_NeedsResolve) {
        GMvResource* res = handle.WaitForResolve();
        if (!res) {
            GString error = handle.GetResourceSlot() ? handle.GetResourceSlot()->GetError() : GString();
            if (log)
                log->LogMessage(GMvLogConstants::Log_Error, "Error: %s", error.ToCStr());
            return nullptr;
        }
        auto* data = static_cast<GMvMovieDataDef*>(res);
        GMvMovieBindProcess* bp = nullptr;
        // Only Flash data asks for a bind process; image data is bound without one.
        bool flash = data->GetDataType() == GMvMovieDataDef::MT_Flash;
        GMvMovieDefImpl* def = BindMovieDef(ls, data, loadFlags, flash ? &bp : nullptr, importStack);
        // This call's reference to the data is dropped once the definition is bound.
        data->Release();
        if (!def)
            return nullptr;
        GMvMovieDefImpl* result = FinishMovieDef(def, bp, ls, loadFlags, importStack);
        if (bp)
            bp->Release();
        return result;
    }

    // This load owns the key.
    GPtr<GFile> file = GPtr<GFile>::Adopt(ls->OpenFile(url.ToCStr(), loadFlags));
    // Every failure after the key is owned calls CancelResolve with the message, which loads
    // waiting on the same key log as their error.
    if (!file) {
        GString text = GString("GMvLoader failed to open \"") + url + "\"\n";
        handle.CancelResolve(text.ToCStr());
        return nullptr;
    }

    GMvMovieDataDef::MovieDataType type = GMvMovieDataDef::MT_Empty;
    int format = DetectFileFormat(file);
    switch (format) {
    case GMvLoader::File_SWF:
        // LoadDisableSWF refuses only FWS/CWS files; GMV and CMV files still load as Flash data.
        if (loadFlags & GMvLoader::LoadDisableSWF) {
            GString text = GString("Error loading SWF file \"") + url + "\" - GMV file format expected\n";
            if (log)
                log->LogMessage(GMvLogConstants::Log_Error, "%s", text.ToCStr());
            handle.CancelResolve(text.ToCStr());
            return nullptr;
        }
        type = GMvMovieDataDef::MT_Flash;
        break;
    case GMvLoader::File_GMV:
        type = GMvMovieDataDef::MT_Flash;
        break;
    case GMvLoader::File_JPEG:
    case GMvLoader::File_PNG:
    case GMvLoader::File_TGA:
    case GMvLoader::File_DDS:
        // Image files load only with LoadImageFiles; otherwise, like GIF and unknown files, they
        // fall to the unknown-format error below.
        if (loadFlags & GMvLoader::LoadImageFiles)
            type = GMvMovieDataDef::MT_Image;
        break;
    default:
        break;
    }
    if (type == GMvMovieDataDef::MT_Empty) {
        GString text = GString("Unknown file format at URL \"") + url + "\"\n";
        if (log)
            log->LogMessage(GMvLogConstants::Log_Error, "%s", text.ToCStr());
        handle.CancelResolve(text.ToCStr());
        return nullptr;
    }

    GMvMovieDataDef* data = new (std::nothrow) GMvMovieDataDef(key, type, url.ToCStr());
    if (!data) {
        GString text = GString("Failed to load SWF file \"") + url + "\"\n";
        handle.CancelResolve(text.ToCStr());
        return nullptr;
    }
    ls->SetRelativePathForDataDef(data);

    if (type == GMvMovieDataDef::MT_Image) {
        // An image is bound before its data is resolved, and its pixels come from a separate task.
        GMvMovieDefImpl* def = BindMovieDef(ls, data, loadFlags, nullptr, importStack);
        handle.Resolve(data);
        if (!def) {
            data->Release();
            return nullptr;
        }
        GPtr<GMvMovieImageLoadTask> task =
            GPtr<GMvMovieImageLoadTask>::Adopt(new GMvMovieImageLoadTask(data, def, file, format, ls));
        // The task runs inline when the flags ask for waiting or ordering, or when submission
        // fails; a missing image resource afterwards fails the whole load.
        if ((loadFlags & (GMvLoader::LoadWaitCompletion | GMvLoader::LoadOrdered)) || !ls->SubmitTask(task))
            task->Execute();
        data->Release();
        if (!task->GetImageResource()) {
            def->Release();
            return nullptr;
        }
        return FinishMovieDef(def, nullptr, ls, loadFlags, importStack);
    }

    GPtr<GMvLoadProcess> process = GPtr<GMvLoadProcess>::Adopt(new GMvLoadProcess(data, ls, loadFlags));
    // The header is read before the data is resolved, so a refused file cancels the key instead of
    // publishing a definition with no content.
    if (!process->BeginSWFLoading(file)) {
        GString text = GString("Failed to load SWF file \"") + url + "\"\n";
        handle.CancelResolve(text.ToCStr());
        process.Clear();
        data->Release();
        return nullptr;
    }
    GMvMovieBindProcess* bp = nullptr;
    GMvMovieDefImpl* def = nullptr;
    if (bindFirst) {
        def = BindMovieDef(ls, data, loadFlags, &bp, importStack);
        handle.Resolve(data);
    } else {
        handle.Resolve(data);
        def = BindMovieDef(ls, data, loadFlags, &bp, importStack);
    }
    data->Release();
    if (!def) {
        if (bp)
            bp->Release();
        return nullptr;
    }
    // In the default mode, the bind process is handed to the load process and this reference is
    // dropped; with bp now null, FinishMovieDef does not run it again.
    if (!(loadFlags & (GMvLoader::LoadOrdered | GMvLoader::LoadImportBindsFirst)) && bp) {
        process->SetBindProcess(bp);
        bp->Release();
        bp = nullptr;
    }
    // Reading runs inline when completion is awaited or the task cannot be submitted.
    if ((loadFlags & GMvLoader::LoadWaitCompletion) || !ls->SubmitTask(process))
        process->Execute();
    else if (!bp)
        def->GetBindData()->MarkHandedOn();  // the load's thread binds as it reads
    process.Clear();
    GMvMovieDefImpl* result = FinishMovieDef(def, bp, ls, loadFlags, importStack);
    if (bp)
        bp->Release();
    return result;
}

GMvMovieDefImpl* GMvLoaderImpl::BindMovieDef(GMvLoadStates* ls, GMvMovieDataDef* data, UInt32 loadFlags,
                                             GMvMovieBindProcess** bindProcess, GMvMovieDefImplStack* importStack)
{
    // Keyed by data and bind states: the same data bound with equal bind states shares one
    // definition.
    GMvResourceKey key = GMvMovieDefImplKey::CreateKey(data, ls->GetBindStates());
    GMvResourceLib::BindHandle handle;
    GMvLog* log = GMv_LogOf(ls);
    if (ls->GetLib()->BindResourceKey(&handle, key) == GMvResourceLib::BindHandle::RS_NeedsResolve) {
        GMvLoaderImpl* impl = ls->GetLoaderImpl();
        GMvMovieDefImpl* def = new (std::nothrow) GMvMovieDefImpl(
            data, ls->GetBindStates(), impl, loadFlags, impl ? impl->GetSharedImpl() : nullptr);
        GMvMovieBindProcess* bp = nullptr;
        // A bind process is only created when the caller passes somewhere to store it.
        if (def && bindProcess)
            bp = new (std::nothrow) GMvMovieBindProcess(ls, def, importStack);
        // If either allocation fails, the key is cancelled, so waiters get the message instead of
        // blocking.
        if (!def || (bindProcess && !bp)) {
            GString text = GString("Failed to bind SWF file \"") + data->GetFileURL() + "\"\n";
            handle.CancelResolve(text.ToCStr());
            if (def)
                def->Release();
            return nullptr;
        }
        handle.Resolve(def);
        if (bindProcess)
            *bindProcess = bp;
        return def;
    }
    // When another binder owns the key, *bindProcess is left untouched; callers pass it in as
    // null, so no bind process runs for them.
    GMvResource* res = handle.WaitForResolve();
    if (!res) {
        GString error = handle.GetResourceSlot() ? handle.GetResourceSlot()->GetError() : GString();
        if (log)
            log->LogMessage(GMvLogConstants::Log_Error, "Error: %s", error.ToCStr());
        return nullptr;
    }
    return static_cast<GMvMovieDefImpl*>(res);
}

GMvMovieDefImpl* GMvLoaderImpl::FinishMovieDef(GMvMovieDefImpl* def, GMvMovieBindProcess* bp, GMvLoadStates* ls,
                                               UInt32 loadFlags, GMvMovieDefImplStack* importStack)
{
    // The bind process runs inline when completion is awaited or submission fails; otherwise it is
    // marked as handed on to its task.
    if (bp && ((loadFlags & GMvLoader::LoadWaitCompletion) || !ls->SubmitTask(bp)))
        bp->Execute();
    else if (bp)
        def->GetBindData()->MarkHandedOn();

    // Walks the import chain from the newest entry. A match at the head is a movie importing
    // itself and is returned as is; a match deeper down is a cycle. For example, with head C, then
    // B, then A, loading A gives the logged chain A, B, C, A.
    for (GMvMovieDefImplStack* s = importStack; s; s = s->pNext) {
        if (s->pDef != def)
            continue;
        if (s == importStack)
            return def;  // the movie imports itself
        // Oldest entry first, then the definition that closed the cycle.
        std::vector<GMvMovieDefImpl*> chain;
        for (GMvMovieDefImplStack* e = importStack; e; e = e->pNext)
            chain.insert(chain.begin(), e->pDef);
        chain.push_back(def);
        GString text;
        char line[128];
        for (GMvMovieDefImpl* d : chain) {
            G_sprintf(line, sizeof(line), "%s\n", d->GetFileURL());
            text += line;
        }
        if (GMvLog* log = GMv_LogOf(ls))
            log->LogMessage(GMvLogConstants::Log_Error, "Error: Recursive import detected. Import stack:\n%s",
                            text.ToCStr());
        def->Release();
        return nullptr;
    }

    // LoadWaitCompletion takes precedence over LoadWaitFrame1; with neither flag the definition
    // returns at once while loading may still continue.
    unsigned waitMask = 0;
    if (loadFlags & GMvLoader::LoadWaitCompletion)
        waitMask = GMvMovieDefImpl::BSF_LastFrameLoaded;
    else if (loadFlags & GMvLoader::LoadWaitFrame1)
        waitMask = GMvMovieDefImpl::BSF_Frame1Loaded;
    // A failed wait releases this call's reference and reports the load as failed.
    if (waitMask && !def->GetBindData()->WaitForBindStateFlags(waitMask)) {
        def->Release();
        return nullptr;
    }
    return def;
}
