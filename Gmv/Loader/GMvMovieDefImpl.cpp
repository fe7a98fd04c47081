/*
 * Binds one shared movie data definition to a single set of bind states, and answers lookups for
 * that binding. A BindTaskData holds the resource binding, the imported movie definitions and the
 * bind state, guarded by a mutex and a condition that others can wait on. Lookups first get a
 * handle from the shared LoadTaskData, then ResolveResource turns it into a resource. An index
 * handle is read from this binding's slot, and a pointer handle is used as it stands. Fonts are
 * searched in the movie's own fonts, then in its imports, then in its exports. Instances are made
 * through a registered runtime hook.
 */
#include "Gmv/Loader/GMvMovieDefImpl.h"

#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvLoader.h"
#include "Gmv/Loader/GMvRuntimeHooks.h"
#include "Gmv/Loader/GMvEditTextCharacterDef.h"
#include "Gmv/Loader/GMvFontResource.h"
#include "Gmv/Kernel/GStd.h"

#include <cmath>
#include <cstring>
#include <thread>

// ---- bind data -----------------------------------------------------------------

GMvMovieDefImpl::BindTaskData::BindTaskData(GMvMovieDataDef* data, GMvMovieDefImpl* def, UInt32 loadFlags,
                                            bool fullyLoaded)
    : pDataDef(data), pDefImpl(def), LoadFlags(loadFlags)
{
    // Holds its own reference on the data definition, which the destructor gives back last.
    SetRefCountMode(1);
    pDataDef->AddRef();
    ResourceBinding.SetOwnerDefImpl(def);
    // A definition that is already fully loaded starts out bound up to the loaded frame, with
    // every byte counted.
    if (fullyLoaded) {
        BindingFrame.store(data->GetLoadingFrame());
        BytesLoaded = data->GetFileLength();
    }
}

GMvMovieDefImpl::BindTaskData::~BindTaskData()
{
    // The binding is destroyed before the imported definitions and the data are released.
    ResourceBinding.Destroy();
    for (GMvMovieDefImpl* d : ImportedMovies)
        if (d)
            d->Release();
    pDataDef->Release();
}

// The state is stored under BindMutex, the same lock WaitForBindStateFlags holds while it checks
// and waits, so no change can fall between a waiter's check and its wait. The notify comes after
// the lock is dropped.
void GMvMovieDefImpl::BindTaskData::SetBindState(unsigned state)
{
    {
        GMutex::Locker lock(&BindMutex);
        BindState.store(state);
    }
    BindCond.NotifyAll();
}

// Moves the state only from NotStarted to InProgress; any other state is left as it is.
void GMvMovieDefImpl::BindTaskData::MarkHandedOn()
{
    GMutex::Locker lock(&BindMutex);
    unsigned notStarted = BS_NotStarted;
    BindState.compare_exchange_strong(notStarted, BS_InProgress);
}

// Returns true as soon as any bit of mask is set in the state. It returns false once binding has
// been canceled, has failed or has finished without that bit, and it returns false without waiting
// when nobody else could end the wait.
bool GMvMovieDefImpl::BindTaskData::WaitForBindStateFlags(unsigned mask)
{
    GMutex::Locker lock(&BindMutex);
    for (;;) {
        unsigned s = BindState.load();
        if (s & mask)
            return true;
        unsigned low = s & BS_StateMask;
        if (low == BS_Canceled || low == BS_Error || low == BS_Finished)
            return false;
        // Loading and binding run on the caller here; a wait that nobody
        // else can end would never return.
        if (pDataDef->GetLoadTaskData()->LoadingThread == std::this_thread::get_id() || low == BS_NotStarted)
            return false;
        BindCond.Wait(&BindMutex);
    }
}

// An index past the end gives null; no reference is added to the result.
GMvMovieDefImpl* GMvMovieDefImpl::BindTaskData::GetImportedMovie(unsigned index)
{
    GLock::Locker lock(&ImportedMoviesLock);
    return index < ImportedMovies.size() ? ImportedMovies[index] : nullptr;
}

// Called when the owning definition dies. It drops the back-pointer under the lock that
// GetImportedMovie uses, and cancels binding that has not finished. It then wakes everything
// waiting on the load condition, so those threads can see the cancel.
void GMvMovieDefImpl::BindTaskData::OnMovieDefRelease()
{
    {
        GLock::Locker lock(&ImportedMoviesLock);
        pDefImpl = nullptr;
    }
    ResourceBinding.SetOwnerDefImpl(nullptr);
    if ((BindState.load() & BS_StateMask) < BS_Finished)
        BindingCanceled.store(true);
    pDataDef->GetLoadTaskData()->NotifyAll();
}

// An index handle copies the binding slot into out. A pointer handle replaces out's resource with
// a new reference and names pDefImpl, which is null after OnMovieDefRelease, as the binding.
void GMvMovieDefImpl::BindTaskData::ResolveResource(GMvResourceBindData* out, const GMvResourceHandle& h)
{
    if (h.IsIndex()) {
        ResourceBinding.GetResourceData(out, h.GetBindIndex());
        return;
    }
    GMvResource* res = h.GetResourcePtr();
    // The new reference is taken before out's old one is released, so storing the same resource
    // again cannot free it in between.
    if (res)
        res->AddRef();
    if (out->pResource)
        out->pResource->Release();
    out->pResource = res;
    out->pBinding = pDefImpl;
}

// ---- key ------------------------------------------------------------------------

namespace {

// A key is equal to another only for the same data definition and equal bind states, so each file
// and bind-state pair maps to one cached definition.
class GMvMovieDefImplKeyInterface : public GMvResourceKey::KeyInterface
{
public:
    void AddRef(void* h) override { static_cast<GMvMovieDefImplKey*>(h)->AddRef(); }
    void Release(void* h) override { static_cast<GMvMovieDefImplKey*>(h)->Release(); }
    GMvResourceKey::KeyType GetKeyType(void*) const override { return GMvResourceKey::Key_Unique; }
    UPInt GetHashCode(void* h) const override
    {
        auto* k = static_cast<GMvMovieDefImplKey*>(h);
        UPInt d = reinterpret_cast<UPInt>(k->pData);
        // Mixes the bind-state hash with the data pointer and a shifted copy of it, so that
        // pointers differing only in their low bits still spread apart.
        return k->pBindStates->GetHashCode() ^ d ^ (d >> 7);
    }
    bool KeyEquals(void* h, const GMvResourceKey& other) const override
    {
        // Keys of any other interface never compare equal.
        if (other.GetKeyInterface() != this)
            return false;
        auto* a = static_cast<GMvMovieDefImplKey*>(h);
        auto* b = static_cast<GMvMovieDefImplKey*>(other.GetKeyData());
        return a->pData == b->pData && *a->pBindStates == *b->pBindStates;
    }
};

// The one shared interface instance; KeyEquals tells its keys apart from others by comparing
// against its address.
GMvMovieDefImplKeyInterface GMv_MovieDefImplKeyInterface;

}  // namespace

GMvMovieDefImplKey::GMvMovieDefImplKey(GMvMovieDataDef* data, GMvMovieDefBindStates* bindStates)
    : pData(data), pBindStates(bindStates)
{
    SetRefCountMode(1);
    pData->AddRef();
}

GMvMovieDefImplKey::~GMvMovieDefImplKey() { pData->Release(); }

GMvResourceKey GMvMovieDefImplKey::CreateKey(GMvMovieDataDef* data, GMvMovieDefBindStates* bindStates)
{
    auto* k = new GMvMovieDefImplKey(data, bindStates);
    GMvResourceKey key(&GMv_MovieDefImplKeyInterface, k);
    // The key holds its own reference from here on, so the one this function got from new is given
    // back.
    k->Release();
    return key;
}

// ---- movie definition --------------------------------------------------------------

GMvMovieDefImpl::GMvMovieDefImpl(GMvMovieDataDef* data, GMvMovieDefBindStates* bindStates, GMvLoaderImpl* loader,
                                 UInt32 loadFlags, GMvSharedStateImpl* delegateState, bool fullyLoaded)
    : pLoaderImpl(loader), pBindStates(bindStates), pData(data)
{
    pData->AddRef();
    // Adopt takes over the reference new produced instead of adding another.
    pBindData = GPtr<BindTaskData>::Adopt(new BindTaskData(data, this, loadFlags, fullyLoaded));
    pStateBag = GPtr<GMvSharedStateImpl>::Adopt(new GMvSharedStateImpl(delegateState));
}

GMvMovieDefImpl::~GMvMovieDefImpl()
{
    // The bind data can outlive this object, so it is first told to cancel and to drop its
    // back-pointer.
    if (pBindData)
        pBindData->OnMovieDefRelease();
    pBindData.Clear();
    pBindStates.Clear();
    pLoaderImpl.Clear();
    pStateBag.Clear();
    pData->Release();
}

GMvResourceKey GMvMovieDefImpl::GetKey() { return GMvMovieDefImplKey::CreateKey(pData, pBindStates); }

GMvLog* GMvMovieDefImpl::GetLog() const
{
    GPtr<GMvLog> log = GetState<GMvLog>(GMvState::State_Log);
    return log.GetPtr();
}

float GMvMovieDefImpl::GetWidth() const
{
    const GRectF& r = pData->GetLoadTaskData()->Header.FrameRect;
    // FrameRect is stored in twentieths of a pixel and rounded up. For example, Left 0 and Right
    // 10990 give 549.5, and ceil gives 550.
    return std::ceil((r.Right - r.Left) / 20.0f);
}

float GMvMovieDefImpl::GetHeight() const
{
    const GRectF& r = pData->GetLoadTaskData()->Header.FrameRect;
    return std::ceil((r.Bottom - r.Top) / 20.0f);
}

GRectF GMvMovieDefImpl::GetFrameRect() const
{
    // The same scale as GetWidth, but without rounding.
    GRectF r = pData->GetLoadTaskData()->Header.FrameRect;
    r.Left /= 20.0f;
    r.Top /= 20.0f;
    r.Right /= 20.0f;
    r.Bottom /= 20.0f;
    return r;
}

unsigned GMvMovieDefImpl::GetImportedMovieCount()
{
    GLock::Locker lock(&pBindData->ImportedMoviesLock);
    return static_cast<unsigned>(pBindData->ImportedMovies.size());
}

GMvCharacterDef* GMvMovieDefImpl::GetCharacterDef(int id, GMvMovieDefImpl** owner)
{
    GMvResourceHandle h;
    if (!pData->GetLoadTaskData()->GetResourceHandle(&h, id))
        return nullptr;
    GMvResourceBindData pair;
    pBindData->ResolveResource(&pair, h);
    GMvCharacterDef* def = nullptr;
    if (pair.pResource && pair.pResource->IsCharacterDef()) {
        def = static_cast<GMvCharacterDef*>(pair.pResource);
        if (owner)
            *owner = pair.pBinding ? pair.pBinding : this;
    }
    // The data (or the binding) keeps the definition alive.
    if (pair.pResource)
        pair.pResource->Release();
    return def;
}

bool GMvMovieDefImpl::GetExportedResource(GMvResourceBindData* out, const GString& name, GMvMovieDefImpl* ignore)
{
    GMvResourceHandle h;
    if (pData->GetLoadTaskData()->GetExportedHandle(&h, name)) {
        pBindData->ResolveResource(out, h);
        if (!h.IsIndex())
            out->pBinding = this;
        return out->pResource != nullptr;
    }
    // The imports are copied out and referenced under the lock, so the recursive search runs
    // without holding ImportedMoviesLock. Every copy is released, even after a match.
    std::vector<GMvMovieDefImpl*> imports;
    {
        GLock::Locker lock(&pBindData->ImportedMoviesLock);
        for (GMvMovieDefImpl* d : pBindData->ImportedMovies)
            if (d && d != this && d != ignore) {
                d->AddRef();
                imports.push_back(d);
            }
    }
    bool found = false;
    for (GMvMovieDefImpl* d : imports) {
        if (!found && d->GetExportedResource(out, name, this))
            found = true;
        d->Release();
    }
    return found;
}

const GString* GMvMovieDefImpl::GetNameOfExportedResource(int id) const
{
    return pData->GetLoadTaskData()->GetNameOfExportedResource(id);
}

GMvResource* GMvMovieDefImpl::GetResource(const char* exportName) const
{
    if (!exportName)
        return nullptr;
    GMvResourceHandle h;
    if (!pData->GetLoadTaskData()->GetExportedHandle(&h, GString(exportName)))
        return nullptr;
    GMvResourceBindData pair;
    pBindData->ResolveResource(&pair, h);
    return pair.pResource;  // with the reference ResolveResource took
}

static bool GMv_FontStyleMatch(UInt32 fontFlags, UInt32 wanted)
{
    UInt32 m = ((wanted & 0x300) ? 0x300 : 0) | (wanted & 0x10) | 0x3;
    return (fontFlags & m) == (wanted & 0x313);
}

bool GMvMovieDefImpl::FindGlyphFont(const GMvFont* wanted, GMvResourceBindData* out) const
{
    if (!pBindData)
        return false;
    const UInt32 w = wanted->GetFontFlags();
    GMvMovieDataDef::LoadTaskData* data = pData->GetLoadTaskData();
    for (GMvFontDataUseNode* n = data->Fonts.pFirst.load(); n; n = n->pNext.load()) {
        const GMvFont* g = n->pFontData;
        if (g->GetGlyphShapeCount() == 0)
            continue;
        // The encodings count only when the font with the glyphs has one.
        const UInt32 gf = g->GetFontFlags();
        // For example, wanted 0x101 and glyph font 0x001 give mask 0x3, so the two fonts match.
        const UInt32 mask = (gf & 0x300) ? 0x303 : 0x3;
        if ((w & mask) != (gf & 0x303) || G_stricmp(g->GetName(), wanted->GetName()) != 0)
            continue;
        pBindData->ResourceBinding.GetResourceData(out, n->BindIndex);
        return true;
    }
    return false;
}

GMvFontResource* GMvMovieDefImpl::GetFontResource(const char* name, unsigned styleFlags, FontSearchInfo* info)
{
    GMvMovieDataDef::LoadTaskData* data = pData->GetLoadTaskData();
    for (GMvFontDataUseNode* n = data->Fonts.pFirst.load(); n; n = n->pNext.load()) {
        GMvFont* font = n->pFontData;
        if (!GMv_FontStyleMatch(font->GetFontFlags(), styleFlags) || G_stricmp(font->GetName(), name) != 0)
            continue;
        GMvResourceBindData pair;
        pBindData->ResourceBinding.GetResourceData(&pair, n->BindIndex);
        if (!pair.pResource)
            continue;
        if (info) {
            if (font->GetFontFlags() & GMvFont::FF_NotResolved)
                info->SearchStatus = FontSearchInfo::FoundInResourcesNoGlyphs;
            else if ((styleFlags & 0x3) && !font->HasVectorOrRasterGlyphs())
                info->SearchStatus = FontSearchInfo::FoundInResourcesNeedFaux;
            else
                info->SearchStatus = FontSearchInfo::FoundInResources;
        }
        return static_cast<GMvFontResource*>(pair.pResource);
    }
    for (GMvImportData* imp = data->Imports.pFirst.load(); imp; imp = imp->pNext.load()) {
        if (info)
            info->AddImportSearchUrl(imp->SourceUrl);
        for (const auto& sym : imp->Imports) {
            GMvResourceBindData pair;
            pBindData->ResourceBinding.GetResourceData(&pair, sym.BindIndex);
            GMvResource* res = pair.pResource;
            if (!res)
                continue;
            // Only a font resource may be looked at as one.
            bool isFont = (res->GetResourceTypeCode() & GMvResource::RT_TypeCode_Mask) == GMvResource::RT_Font;
            auto* fr = isFont ? static_cast<GMvFontResource*>(res) : nullptr;
            if (!fr || !GMv_FontStyleMatch(fr->GetFontFlags(), styleFlags) ||
                (G_stricmp(sym.SymbolName.ToCStr(), name) != 0 && G_stricmp(fr->GetName(), name) != 0)) {
                res->Release();
                continue;
            }
            if (info) {
                const GString& url = imp->SourceUrl;
                // A case-insensitive check of the last 14 characters of the URL; shorter URLs
                // never count as the font library.
                bool fontLib = url.GetSize() >= 14 && G_stricmp(url.ToCStr() + url.GetSize() - 14, "gmvfontlib.swf") == 0;
                info->SearchStatus = fontLib ? FontSearchInfo::FoundInImportsFontLib : FontSearchInfo::FoundInImports;
                info->ImportFoundUrl = url;
            }
            pair.pResource = nullptr;  // the reference goes to the caller
            return fr;
        }
    }
    // GetResource returns a reference, so a result that is not a matching font is released below.
    GMvResource* res = GetResource(name);
    if (res && (res->GetResourceTypeCode() & GMvResource::RT_TypeCode_Mask) == GMvResource::RT_Font &&
        GMv_FontStyleMatch(static_cast<GMvFontResource*>(res)->GetFontFlags(), styleFlags)) {
        if (info)
            info->SearchStatus = FontSearchInfo::FoundInExports;
        return static_cast<GMvFontResource*>(res);
    }
    if (res)
        res->Release();
    if (info)
        info->SearchStatus = FontSearchInfo::NotFound;
    return nullptr;
}

void GMvMovieDefImpl::VisitImportedMovies(ImportVisitor* visitor)
{
    std::vector<GString> visited;
    for (GMvImportData* imp = pData->GetLoadTaskData()->Imports.pFirst.load(); imp; imp = imp->pNext.load()) {
        // Imports are bound in list order, so the first one without a bound movie ends the walk.
        if (imp->ImportIndex >= GetImportedMovieCount())
            break;
        bool seen = false;
        for (const GString& u : visited)
            if (G_stricmp(u.ToCStr(), imp->SourceUrl.ToCStr()) == 0)
                seen = true;
        if (seen)
            continue;
        visited.push_back(imp->SourceUrl);
        if (GMvMovieDefImpl* d = pBindData->GetImportedMovie(imp->ImportIndex))
            visitor->Visit(this, d, imp->SourceUrl.ToCStr());
    }
}

void GMvMovieDefImpl::VisitResources(ResourceVisitor* visitor, unsigned mask)
{
    if (mask & 0x800F) {
        GMvMovieDataDef::LoadTaskData* data = pData->GetLoadTaskData();
        // Walk ids 0..0xFFFF and the built-in and gradient ranges in order.
        auto visit = [&](int id) {
            GMvResourceHandle h;
            if (!data->GetResourceHandle(&h, id))
                return;
            GMvResourceBindData pair;
            pBindData->ResolveResource(&pair, h);
            GMvResource* res = pair.pResource;
            if (!res)
                return;
            unsigned code = res->GetResourceTypeCode();
            unsigned kind = (code >> 8) & 0xFF;
            bool pass = (kind == 2 && (mask & ResVisit_Fonts)) ||
                        (kind == 1 && (code & 0xFF) == 1 && (mask & ResVisit_Bitmaps)) ||
                        (kind == 1 && (code & 0xFF) == 2 && (mask & ResVisit_GradientImages)) ||
                        (kind == 0x83 && (mask & ResVisit_EditTextFields));
            if (pass) {
                const GString* name = data->GetNameOfExportedResource(id);
                visitor->Visit(this, res, id, name ? name->ToCStr() : nullptr);
            }
            res->Release();
            pair.pResource = nullptr;
        };
        for (int id = 0; id <= 0xFFFF; ++id)
            visit(id);
        visit(GMvCharacterDef::CharId_EmptyTextField);
        for (int id = 0; id <= 0xFFFF; ++id)
            visit(GMvCharacterDef::CharId_GradientBase + id);
    }
    if (mask & ResVisit_NestedMovies) {
        // The imports are copied out under the lock with a reference each, then visited
        // recursively with the same mask, so their own imports are visited too.
        std::vector<GMvMovieDefImpl*> imports;
        {
            GLock::Locker lock(&pBindData->ImportedMoviesLock);
            for (GMvMovieDefImpl* d : pBindData->ImportedMovies)
                if (d && d != this) {
                    d->AddRef();
                    imports.push_back(d);
                }
        }
        for (GMvMovieDefImpl* d : imports) {
            d->VisitResources(visitor, mask);
            d->Release();
        }
    }
}

GMvMovieRoot* GMvMovieDefImpl::CreateInstance(bool initFirstFrame)
{
    if (auto create = GMv_GetRuntimeHooks().CreateMovieRoot)
        return create(this, initFirstFrame);
    if (GMvLog* log = GetLog())
        log->LogError("Error: no movie runtime is registered; no instance of \"%s\" can be created\n", GetFileURL());
    return nullptr;
}
