/*
 * Binds a loaded movie's data to one definition, one frame at a time. Each BindNextFrame takes the
 * next frame record that loading has published. It binds that frame's imports and creates its
 * resources into the definition's resource binding, then advances the bound frame count and the
 * state flags. Execute keeps calling it until binding stops or no new frame is ready. Imports load
 * their source movies through GMvLoaderImpl with a stack of the definitions being bound, then
 * resolve exported symbols and glyph fonts into this binding. The bind state and the
 * BindingCanceled flag in the shared bind data carry progress and cancellation between threads.
 */
#include "Gmv/Loader/GMvMovieDefImpl.h"

#include "Gmv/Loader/GMvLoader.h"
#include "Gmv/Loader/GMvFontResource.h"
#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvLoadStates.h"
#include "Gmv/Loader/GMvRuntimeHooks.h"
#include "Gmv/Kernel/GStd.h"

#include <cstring>
#include <thread>
#include <vector>

namespace {

// Case-insensitive suffix test. A tail longer than the string answers false instead of reading
// before the string's start.
bool EndsWithNoCase(const GString& s, const char* tail)
{
    UPInt n = std::strlen(tail);
    return s.GetSize() >= n && G_stricmp(s.ToCStr() + s.GetSize() - n, tail) == 0;
}

}  // namespace

// The own ImportStack node puts this definition in front of the caller's stack, so nested imports
// see every definition being bound above them. pFrameBindData starts null, which means no frame is
// bound yet.
GMvMovieBindProcess::GMvMovieBindProcess(GMvLoadStates* ls, GMvMovieDefImpl* def, GMvMovieDefImplStack* importStack)
    : GMvLoaderTask(ls, Type_MovieBindProcess), pFrameBindData(nullptr), GlyphTextureIdGen(0x90000),
      pBindData(def->GetBindData()), pDataDef(def->GetDataDef()),
      StrippedData((def->GetDataDef()->GetSWFFlags() & GMvMovieHeaderData::SWF_Stripped) != 0),
      pImportStackTop(importStack)
{
    ImportStack.pDef = def;
    ImportStack.pNext = importStack;
}

// A process destroyed while binding is still in progress leaves the state canceled and keeps the
// flag bits, so the state does not stay in progress with no binder.
GMvMovieBindProcess::~GMvMovieBindProcess()
{
    if (pBindData && (pBindData->GetBindState() & GMvMovieDefImpl::BS_StateMask) == GMvMovieDefImpl::BS_InProgress)
        pBindData->SetBindState((pBindData->GetBindState() & ~GMvMovieDefImpl::BS_StateMask) | GMvMovieDefImpl::BS_Canceled);
}

GMvLog* GMvMovieBindProcess::GetLog() const { return GetLoadStates()->GetLog(); }

void GMvMovieBindProcess::Execute()
{
    // Stops when a call binds nothing new (the frames are not loaded yet).
    for (;;) {
        // Comparing the bound count before and after a call separates a call that bound a frame
        // from one that returned in-progress without binding. The second kind happens on the
        // loading thread when the next frame is not loaded yet.
        unsigned before = pBindData ? pBindData->BindingFrame.load() : 0;
        if (BindNextFrame() != GMvMovieDefImpl::BS_InProgress)
            break;
        if (pBindData && pBindData->BindingFrame.load() == before)
            break;
    }
}

// Once started, the process only raises BindingCanceled, which the running BindNextFrame checks
// while waiting and after a failed resource creation. Before the start no call is running, so the
// state is set to canceled directly.
void GMvMovieBindProcess::OnAbandon(bool started)
{
    if (!pBindData)
        return;
    if (started)
        pBindData->BindingCanceled.store(true);
    else
        SetBindState(GMvMovieDefImpl::BS_Canceled);
}

// Writes only while the masked state is at most BS_InProgress; a higher state is left as it is.
void GMvMovieBindProcess::SetBindState(unsigned state)
{
    if (pBindData && (pBindData->GetBindState() & GMvMovieDefImpl::BS_StateMask) <= GMvMovieDefImpl::BS_InProgress)
        pBindData->SetBindState(state);
}

// Freezes the resource binding, then sets the end state while keeping the flag bits outside
// BS_StateMask.
void GMvMovieBindProcess::FinishBinding(unsigned state)
{
    pBindData->ResourceBinding.Freeze();
    unsigned flags = pBindData->GetBindState() & ~GMvMovieDefImpl::BS_StateMask;
    pBindData->SetBindState(flags | state);
    // A finished binding keeps its data, so that a later call still answers
    // "finished"; a canceled or failed one lets go of it.
    if ((state & GMvMovieDefImpl::BS_StateMask) != GMvMovieDefImpl::BS_Finished)
        pBindData.Clear();
}

// Binds at most one frame per call and returns the masked state. Any state other than not-started
// or in-progress comes back unchanged, so calls after the end do nothing.
unsigned GMvMovieBindProcess::BindNextFrame()
{
    if (!pBindData)
        return GMvMovieDefImpl::BS_Canceled;
    unsigned state = pBindData->GetBindState();
    unsigned low = state & GMvMovieDefImpl::BS_StateMask;
    if (low != GMvMovieDefImpl::BS_NotStarted && low != GMvMovieDefImpl::BS_InProgress)
        return low;
    if (low == GMvMovieDefImpl::BS_NotStarted)
        pBindData->SetBindState(state | GMvMovieDefImpl::BS_InProgress);

    GMvMovieDataDef::LoadTaskData* data = pDataDef->GetLoadTaskData();
    // The next frame follows the last one bound, or is the list's first when nothing is bound yet.
    // The links are read atomically because loading may append to the list meanwhile.
    GMvFrameBindData* next = pFrameBindData ? pFrameBindData->pNextFrame.load() : data->BindFrames.pFirst.load();
    if (!next) {
        {
            GMutex::Locker lock(&data->LoadMutex);
            // Re-reads the next frame under LoadMutex. Waiting ends when a frame appears, when
            // loading leaves the frames stage, or when binding is canceled.
            auto ready = [&] {
                next = pFrameBindData ? pFrameBindData->pNextFrame.load() : data->BindFrames.pFirst.load();
                return next || data->GetLoadState() != GMvMovieDataDef::LS_LoadingFrames ||
                       pBindData->BindingCanceled.load();
            };
            if (!ready()) {
                // On the thread that is itself loading, nothing else would publish the frame and
                // waiting would never end. The call returns in-progress, and Execute stops on the
                // unchanged count.
                if (data->LoadingThread == std::this_thread::get_id())
                    return GMvMovieDefImpl::BS_InProgress;  // the load on this thread brings the frame
                while (!ready())
                    data->LoadCond.Wait(&data->LoadMutex);
            }
            // A canceled load becomes a canceled binding rather than an error.
            if (data->GetLoadState() == GMvMovieDataDef::LS_LoadCanceled)
                pBindData->BindingCanceled.store(true);
        }
        if (!next) {
            // The data ended with the frames already bound (a header that
            // promised more frames than the file has): binding is complete.
            unsigned bound = pBindData->BindingFrame.load();
            // Example: with 3 of 3 header frames bound and the load finished, binding ends as
            // finished. With 3 of 5 bound, or with no frame bound at all, it ends as an error, or
            // as canceled when the flag is set.
            if (!pBindData->BindingCanceled.load() && data->GetLoadState() == GMvMovieDataDef::LS_LoadFinished &&
                bound > 0 && bound >= pDataDef->GetFrameCount()) {
                pBindData->BytesLoaded = pDataDef->GetFileLength();
                FinishBinding(GMvMovieDefImpl::BSF_Frame1Loaded | GMvMovieDefImpl::BSF_LastFrameLoaded |
                              GMvMovieDefImpl::BS_Finished);
                return GMvMovieDefImpl::BS_Finished;
            }
            unsigned end = pBindData->BindingCanceled.load() ? GMvMovieDefImpl::BS_Canceled : GMvMovieDefImpl::BS_Error;
            FinishBinding(end);
            return end;
        }
    }

    GMvLoadStates* ls = GetLoadStates();
    // A frame's imports bind before its resources. One failed import ends the whole binding with
    // BS_Error. ImportCount bounds the walk, and a shorter list ends it early.
    if (!(pBindData->LoadFlags & GMvLoader::LoadDisableImports)) {
        GMvImportData* imp = next->pImportData;
        for (unsigned i = 0; i < next->ImportCount && imp; ++i, imp = imp->pNext.load()) {
            if (!BindImport(imp)) {
                FinishBinding(GMvMovieDefImpl::BS_Error);
                return GMvMovieDefImpl::BS_Error;
            }
        }
    }

    std::vector<GPtr<GMvFontResource>> fonts;  // bound in this frame, for glyph packing
    GMvResourceDataNode* rd = next->pResourceData;
    for (unsigned i = 0; i < next->ResourceCount && rd; ++i, rd = rd->pNext.load()) {
        GMvResourceBindData pair;
        pair.pBinding = pBindData->pDefImpl;
        // A failed creation stops binding only when cancellation is behind it. Otherwise the slot
        // is still written, with its binding cleared when there is no resource.
        if (!rd->Data.CreateResource(&pair, ls) && pBindData->BindingCanceled.load()) {
            if (pair.pResource)
                pair.pResource->Release();
            FinishBinding(GMvMovieDefImpl::BS_Canceled);
            return GMvMovieDefImpl::BS_Canceled;
        }
        if (!pair.pResource)
            pair.pBinding = nullptr;
        pBindData->ResourceBinding.SetResourceData(rd->BindIndex, pair);
        // Font resources are kept in a GPtr for the glyph pass below; the pair's own reference is
        // released after the store either way.
        if (pair.pResource && (pair.pResource->GetResourceTypeCode() & GMvResource::RT_TypeCode_Mask) ==
                                  GMvResource::RT_Font)
            fonts.push_back(GPtr<GMvFontResource>(static_cast<GMvFontResource*>(pair.pResource)));
        if (pair.pResource)
            pair.pResource->Release();
    }
    // With font packing parameters the frame's fonts get glyph textures.
    GMvState* packParams = ls->GetBindStates() ? ls->GetBindStates()->GetFontPackParams() : nullptr;
    GMvImageCreator* creator = ls->GetBindStates() ? ls->GetBindStates()->GetImageCreator() : nullptr;
    // Glyphs are generated only when this frame bound fonts, the bind states give both font pack
    // parameters and an image creator, and the runtime hook is set. GlyphTextureIdGen is passed by
    // address, so its value carries over from frame to frame.
    if (!fonts.empty() && packParams && creator)
        if (auto generate = GMv_GetRuntimeHooks().GenerateFontBitmaps) {
            std::vector<GMvFontResource*> list;
            for (const GPtr<GMvFontResource>& f : fonts)
                list.push_back(f.GetPtr());
            generate(packParams, list.data(), list.size(), creator, ls, &GlyphTextureIdGen);
        }

    // The frame counts as bound only after all its imports and resources; BytesLoaded takes the
    // byte count recorded with that frame.
    pFrameBindData = next;
    pBindData->BytesLoaded = next->BytesLoaded;
    // fetch_add returns the old count, so the first frame gives bound 1 and sets BSF_Frame1Loaded.
    unsigned bound = pBindData->BindingFrame.fetch_add(1) + 1;
    state = pBindData->GetBindState();
    if (bound == 1)
        pBindData->SetBindState(state | GMvMovieDefImpl::BSF_Frame1Loaded);
    // Example: with a frame count of 3, the third call makes bound 3 and ends here. The binding is
    // frozen as in FinishBinding, but the bind data is kept.
    if (bound >= pDataDef->GetFrameCount()) {
        // Finished before the handler hears of the last frame, so that it
        // finds the movie bound.
        pBindData->BytesLoaded = pDataDef->GetFileLength();
        unsigned flags = pBindData->GetBindState() & ~GMvMovieDefImpl::BS_StateMask;
        pBindData->ResourceBinding.Freeze();
        pBindData->SetBindState(flags | GMvMovieDefImpl::BSF_Frame1Loaded | GMvMovieDefImpl::BSF_LastFrameLoaded |
                                GMvMovieDefImpl::BS_Finished);
        if (GMvProgressHandler* ph = ls->GetProgressHandler())
            ph->ProgressUpdate({pDataDef->GetFileURL(), pBindData->BytesLoaded.load(), pDataDef->GetFileLength(), bound,
                                pDataDef->GetFrameCount()});
        return GMvMovieDefImpl::BS_Finished;
    }
    if (GMvProgressHandler* ph = ls->GetProgressHandler())
        ph->ProgressUpdate({pDataDef->GetFileURL(), pBindData->BytesLoaded.load(), pDataDef->GetFileLength(), bound,
                            pDataDef->GetFrameCount()});
    return pBindData->GetBindState() & GMvMovieDefImpl::BS_StateMask;
}

// Binds each imported symbol to a new empty font marked FF_NotResolved instead of loading the
// source movie. The reference from new is released once the binding stores the resource. A null
// ImportedMovies entry keeps one entry per import record.
void GMvMovieBindProcess::BindPlaceholderFonts(GMvImportData* import)
{
    for (const auto& sym : import->Imports) {
        GPtr<GMvFont> font = GPtr<GMvFont>::Adopt(new GMvEmptyFont(sym.SymbolName.ToCStr(), GMvFont::FF_HasLayout));
        font->SetFontFlags(font->GetFontFlags() | GMvFont::FF_NotResolved);
        GMvFontResource* res = new GMvFontResource(font, pBindData->pDefImpl);
        GMvResourceBindData pair;
        pair.pResource = res;
        pair.pBinding = pBindData->pDefImpl;
        pBindData->ResourceBinding.SetResourceData(sym.BindIndex, pair);
        res->Release();
    }
    GLock::Locker lock(&pBindData->ImportedMoviesLock);
    pBindData->ImportedMovies.push_back(nullptr);
}

// Returns false only when the source movie cannot be loaded. The font library case with a font
// library state, or with the candidate-list font, succeeds with placeholder fonts.
bool GMvMovieBindProcess::BindImport(GMvImportData* import)
{
    GMvLoadStates* ls = GetLoadStates();
    const GString& url = import->SourceUrl;
    if (EndsWithNoCase(url, "gmvfontlib.swf")) {
        GMvMovieDefImpl* owner = pBindData->pDefImpl;
        if (!owner) {
            // Nothing to bind for a definition that is gone; keep the slot.
            GLock::Locker lock(&pBindData->ImportedMoviesLock);
            pBindData->ImportedMovies.push_back(nullptr);
            return true;
        }
        GPtr<GMvState> fontLib = owner->GetState<GMvState>(GMvState::State_FontLib);
        // Placeholders apply when the definition has a font library state, or when the first
        // symbol is the IME candidate list font. Otherwise the font library movie loads like any
        // other import.
        bool imeOnly = !import->Imports.empty() && import->Imports[0].SymbolName == "$IMECandidateListFont";
        if (fontLib || imeOnly) {
            BindPlaceholderFonts(import);
            return true;
        }
    }

    // The import loads on cloned load states, using this binding's flags plus LoadWaitCompletion.
    GPtr<GMvLoadStates> importStates = GPtr<GMvLoadStates>::Adopt(ls->CloneForImport());
    UInt32 flags = pBindData->LoadFlags | GMvLoader::LoadWaitCompletion;
    // ImportStack is reset to this definition on top of the caller's stack and passed down, so the
    // nested load sees the chain of definitions being bound.
    GMvMovieDefImplStack* stack = &ImportStack;
    ImportStack.pDef = pBindData->pDefImpl;
    ImportStack.pNext = pImportStackTop;
    GMvMovieDefImpl* importDef = nullptr;
    // Stripped data tries the .gmv name first: 'ui/menu.swf' becomes 'ui/menu.gmv'. The size test
    // keeps a bare '.swf' from turning into a bare '.gmv'. The original URL is the fallback.
    if (StrippedData && url.GetSize() > 4 && EndsWithNoCase(url, ".swf")) {
        GString gmvUrl = GString(url.ToCStr(), url.GetSize() - 4) + ".gmv";
        importDef = GMvLoaderImpl::CreateMovieFromLoadStates(
            importStates, GMvURLInfo(GMvURLInfo::Use_Import, gmvUrl, ls->GetRelativePath()), flags, stack);
    }
    if (!importDef)
        importDef = GMvLoaderImpl::CreateMovieFromLoadStates(
            importStates, GMvURLInfo(GMvURLInfo::Use_Import, url, ls->GetRelativePath()), flags, stack);
    if (!importDef) {
        LogError("Error: GMvLoader - imported movie '%s' could not be loaded; binding stopped\n", url.ToCStr());
        return false;
    }

    // A self import is an import whose loaded definition shares this process's bind data.
    bool selfImport = importDef->GetBindData() == pBindData.GetPtr();
    if (selfImport)
        LogWarning("Warning: Self recursive import detected in '%s'\n", url.ToCStr());
    ResolveImportSymbols(import, importDef, selfImport);
    if (GMvImportVisitor* visitor = ls->GetBindStates()->GetImportVisitor())
        if (pBindData->pDefImpl)
            visitor->Visit(pBindData->pDefImpl, importDef, url.ToCStr());
    // Drops the reference that CreateMovieFromLoadStates returned; ResolveImportSymbols added its
    // own when it kept the movie.
    importDef->Release();
    return true;
}

// Stores each exported symbol's resource at the symbol's bind index and logs each symbol that is
// not exported. Every pair's reference is released after use.
void GMvMovieBindProcess::ResolveImportSymbols(GMvImportData* import, GMvMovieDefImpl* importDef, bool selfImport)
{
    bool bound = false;
    for (const auto& sym : import->Imports) {
        GMvResourceBindData pair;
        if (importDef->GetExportedResource(&pair, sym.SymbolName)) {
            pBindData->ResourceBinding.SetResourceData(sym.BindIndex, pair);
            bound = true;
        } else {
            LogError("Import error: GMvResource '%s' is not exported from movie '%s'\n", sym.SymbolName.ToCStr(),
                     import->SourceUrl.ToCStr());
        }
        if (pair.pResource)
            pair.pResource->Release();
    }
    // A self import keeps no reference, since the movie would then hold one to itself.
    if (selfImport) {
        // One entry per import record keeps later indexes in place.
        GLock::Locker lock(&pBindData->ImportedMoviesLock);
        pBindData->ImportedMovies.push_back(nullptr);
        return;
    }
    {
        GLock::Locker lock(&pBindData->ImportedMoviesLock);
        // The movie is kept, with a new reference, only if at least one symbol resolved; otherwise
        // a null entry still takes its place.
        if (bound)
            importDef->AddRef();
        pBindData->ImportedMovies.push_back(bound ? importDef : nullptr);
    }
    // A source URL containing '_glyphs', matched case-sensitively, marks a glyph movie. It is
    // recorded in the load states, and below it supplies glyphs even to fonts that have their own
    // shapes.
    bool glyphs = std::strstr(import->SourceUrl.ToCStr(), "_glyphs") != nullptr;
    if (glyphs)
        GetLoadStates()->GetGlyphsDefs().push_back(GPtr<GMvMovieDefImpl>(importDef));

    // Fonts without glyph shapes take the glyphs of a matching imported font.
    GMvMovieDataDef::LoadTaskData* data = pDataDef->GetLoadTaskData();
    for (GMvFontDataUseNode* n = data->Fonts.pFirst.load(); n; n = n->pNext.load()) {
        GMvFont* font = n->pFontData;
        // Example: a font with 0 glyph shapes looks for a glyph font in any import, while a font
        // with 40 shapes does so only from a '_glyphs' import. A match rebinds that font's slot.
        if (font->GetGlyphShapeCount() != 0 && !glyphs)
            continue;
        GMvResourceBindData pair;
        if (importDef->FindGlyphFont(font, &pair) && pair.pResource) {
            pBindData->ResourceBinding.SetResourceData(n->BindIndex, pair);
            pair.pResource->Release();
        }
    }
}
