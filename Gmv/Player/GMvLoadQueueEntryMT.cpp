/*
 * Polls the load queue's task-backed entries on the movie's thread and applies what each task
 * fetched. Each LoadFinished returns false to be polled again and true once the entry is done,
 * whatever the outcome. XML and style-sheet entries share InitContent, which hands the loaded
 * content to the object's loader. Variables go to the root's ApplyLoadedVars. A movie entry moves
 * through three steps across polls: LoadFinished resolves the target, Start builds the new sprite
 * and puts it in place once the definition exists, and Initialize sets it playing and runs its
 * first frame. Started and Initialized keep each step to a single run.
 */
#include "Gmv/Player/GMvLoadQueueEntryMT.h"

#include "Gmv/Loader/GMvMovieDataDef.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASMovieClipLoader.h"

namespace {

template <class LoaderT>
bool InitContent(const GMvLoadQueueEntry& entry, bool done, GMvMovieRoot* root, LoaderT* loader,
                 const GASValue& object)
{
    // A canceled entry finishes at once, even while its task is still running, and nothing is
    // initialized.
    if (entry.Canceled)
        return true;
    if (!done)
        return false;
    // Without a level-0 environment or a loader the entry still finishes, but the object is not
    // initialized.
    if (GASEnvironment* env = root->GetLevel0Environment())
        if (loader)
            loader->Init(env, object.GetObjectRaw());
    return true;
}

}  // namespace

template <>
bool GMvLoadQueueEntryMT_LoadXML::LoadFinished()
{
    return InitContent(Entry, pTask->IsDone(), pRoot, Entry.XMLLoader.GetPtr(), Entry.XMLObject);
}

template <>
bool GMvLoadQueueEntryMT_LoadCSS::LoadFinished()
{
    return InitContent(Entry, pTask->IsDone(), pRoot, Entry.CSSLoader.GetPtr(), Entry.StyleSheet);
}

bool GMvLoadQueueEntryMT_LoadVars::LoadFinished()
{
    if (!pTask->IsDone())
        return false;
    // Once the task is done the entry finishes, passing the task's success flag to the root along
    // with its text.
    pRoot->ApplyLoadedVars(Entry, pTask->Succeeded(), pTask->GetText());
    return true;
}

// ---- movies ----

GMvLoadQueueEntryMT_LoadMovie::GMvLoadQueueEntryMT_LoadMovie(GMvMovieRoot* root, const GMvLoadQueueEntry& entry,
                                                             GMvMoviePreloadTask* task)
    : GMvLoadQueueEntryMT(root, entry), pTask(task)
{
}

GMvLoadQueueEntryMT_LoadMovie::~GMvLoadQueueEntryMT_LoadMovie() {}

GASMovieClipLoader* GMvLoadQueueEntryMT_LoadMovie::GetLoader() const
{
    GASObject* obj = Entry.MovieClipLoader.GetObjectRaw();
    // Null unless the entry's value is a MovieClipLoader object, so every notification below is
    // skipped for undefined or other values.
    return obj && obj->GetObjectType() == GASObjectInterface::ObjectType_MovieClipLoader
               ? static_cast<GASMovieClipLoader*>(obj)
               : nullptr;
}

bool GMvLoadQueueEntryMT_LoadMovie::LoadFinished()
{
    // Checked before the task's done flag, so a superseded load ends without waiting for its file.
    if (Entry.Canceled)
        return true;
    if (!pTask->IsDone())
        return false;
    const bool level = (Entry.Type & GMvLoadQueueEntry::Type_Level) != 0;
    // With no level-0 movie there is nothing to load into, and the entry just ends.
    if (!pRoot->GetLevel0Movie())
        return true;
    // Only a clip target is looked up, and only before Start; afterwards pOldClip keeps the clip
    // that was found then.
    if (!level && !Started) {
        // The clip now at the target's path (the one asked for, or one that
        // took its place meanwhile); none: nothing to load into.
        pOldClip = pRoot->ResolveLoadTargetClip(Entry);
        if (!pOldClip) {
            pRoot->DropLoadIntoRemovedClip(Entry);
            return true;
        }
    }
    GASEnvironment* env = pRoot->GetLevel0Environment();
    GPtr<GASMovieClipLoader> loader(GetLoader());
    GMvMovieDefImpl* def = pTask->GetMovieDef();
    // A null definition means the task's load failed. The error is reported against the level's
    // current movie or against the clip found above.
    if (!def) {
        // A load that fails leaves its target as it was.
        if (loader && env)
            loader->NotifyOnLoadError(env, level ? pRoot->GetLevelMovie(Entry.Level) : pOldClip.GetPtr(),
                                      "URLNotFound", 0);
        return true;
    }
    // Start sets Started before anything else, so a failed start is never retried; the entry ends
    // here.
    if (!Started && !Start(def)) {
        // The clip's unload handler took it away.
        pRoot->DropLoadIntoRemovedClip(Entry);
        return true;
    }

    unsigned loaded = def->GetBytesLoaded();
    unsigned total = def->GetDataDef() ? def->GetDataDef()->GetFileLength() : 0;
    // Progress is reported only when the byte count changed since the last poll; for example,
    // polls seeing 4096, 4096 and 8192 bytes report twice.
    if (loaded != LastLoaded) {
        LastLoaded = loaded;
        if (loader && env)
            loader->NotifyOnLoadProgress(env, pMovie, int(loaded), int(total));
    }
    const unsigned state = def->GetBindState();
    GASGlobalContext* gc = pRoot->GetGlobalContext();
    // With extensions enabled the movie starts once frame 1 is bound, without waiting for the
    // whole file. Initialized keeps the Finished branch from running it again.
    if (gc && gc->AreExtensionsEnabled() && (state & GMvMovieDefImpl::BSF_Frame1Loaded) && !Initialized)
        Initialize();
    switch (state & GMvMovieDefImpl::BS_StateMask) {
    // Binding has not ended yet, so the entry is polled again on the next advance.
    case GMvMovieDefImpl::BS_NotStarted:
    case GMvMovieDefImpl::BS_InProgress:
        return false;
    case GMvMovieDefImpl::BS_Finished:
        // Only clip targets resolve sticky variables. The movie is then allowed to advance, and
        // onLoadComplete is sent before Initialize sends onLoadInit.
        if (!level)
            pRoot->ResolveStickyVariables(pMovie);
        pMovie->SetASFlag(GMvASCharacter::Flag_NoAdvance, false);
        if (loader && (env = pRoot->GetLevel0Environment()) != nullptr)
            loader->NotifyOnLoadComplete(env, pMovie, 0);
        if (!Initialized)
            Initialize();
        return true;
    // Any other bind state ends the entry with an error: "Error" when the data's load state is
    // LS_LoadError, else "Canceled".
    default: {
        const GMvMovieDataDef* data = def->GetDataDef();
        bool error = data && data->GetLoadTaskData() &&
                     data->GetLoadTaskData()->GetLoadState() == GMvMovieDataDef::LS_LoadError;
        if (loader && (env = pRoot->GetLevel0Environment()) != nullptr)
            loader->NotifyOnLoadError(env, pMovie, error ? "Error" : "Canceled", 0);
        return true;
    }
    }
}

// The definition is there: the new movie takes its place, stopped (and held
// back without the player's extensions) until its load completes.
bool GMvLoadQueueEntryMT_LoadMovie::Start(GMvMovieDefImpl* def)
{
    // Set before any early return, so LoadFinished never calls Start twice.
    Started = true;
    const bool level = (Entry.Type & GMvLoadQueueEntry::Type_Level) != 0;
    GMvSprite* parent = nullptr;
    if (!level) {
        // A clip target needs a sprite parent to be replaced in. Without one, Start fails and the
        // caller drops the load.
        GMvASCharacter* p = pOldClip ? pOldClip->GetParent() : nullptr;
        parent = p ? p->ToSprite() : nullptr;
        if (!parent)
            return false;
    }
    // The new clip takes the old clip's id; a level movie gets an invalid id.
    int id = level ? GMvCharacterDef::CharId_Invalid : pOldClip->GetId();
    pMovie = GPtr<GMvSprite>::Adopt(new GMvSprite(def->GetDataDef(), def, pRoot, parent, id, true));
    // The movie stays stopped until Initialize. Without extensions, Flag_NoAdvance also holds it
    // until the Finished state clears the flag.
    pMovie->SetPlayState(GMvSprite::State_Stopped);
    GASGlobalContext* gc = pRoot->GetGlobalContext();
    if (!gc || !gc->AreExtensionsEnabled())
        pMovie->SetASFlag(GMvASCharacter::Flag_NoAdvance, true);
    if (level) {
        // The old level movie is released before the new one is installed at the same level
        // number.
        pRoot->ReleaseLevelMovie(Entry.Level);
        pMovie->SetLevel(Entry.Level);
        pRoot->SetLevelMovie(Entry.Level, pMovie);
        // This entry runs the first frame when the load is complete.
        pRoot->ClearLevelFirstFrameRequest();
    } else {
        pMovie->SetCreateFrame(pOldClip->GetCreateFrame());
        // A named clip passes its name on; an unnamed one leaves the new clip with its own name.
        if (!pOldClip->HasASFlag(GMvASCharacter::Flag_Unnamed))
            pMovie->SetName(pOldClip->GetName());
        // If the parent cannot swap the two clips, the caller drops the load as if the clip were
        // gone.
        if (!parent->ReplaceChildCharacter(pOldClip, pMovie))
            return false;
    }
    GASEnvironment* env = pRoot->GetLevel0Environment();
    GPtr<GASMovieClipLoader> loader(GetLoader());
    if (loader && env) {
        // LastLoaded is seeded here, so later polls report progress only after more bytes have
        // arrived.
        LastLoaded = def->GetBytesLoaded();
        loader->NotifyOnLoadStart(env, pMovie);
        loader->NotifyOnLoadProgress(env, pMovie, int(LastLoaded),
                                     int(def->GetDataDef() ? def->GetDataDef()->GetFileLength() : 0));
    }
    return true;
}

void GMvLoadQueueEntryMT_LoadMovie::Initialize()
{
    // Set first, so neither the frame-1 check nor the Finished branch calls this again.
    Initialized = true;
    pMovie->SetPlayState(GMvSprite::State_Playing);
    // The clip plays what is bound by now, not what the last advance saw.
    if (GMvMovieDefImpl* def = pMovie->GetResourceMovieDef())
        pMovie->SetNodeLoadState(def->GetBytesLoaded(), def->GetLoadingFrame());
    // First-frame events run, and the actions they queue are executed, before onLoadInit is sent.
    // A handler therefore sees the first frame already set up.
    pMovie->ExecuteFirstFrameEvents();
    pRoot->ExecuteActionQueue();
    GPtr<GASMovieClipLoader> loader(GetLoader());
    if (GASEnvironment* env = pRoot->GetLevel0Environment())
        if (loader)
            loader->NotifyOnLoadInit(env, pMovie);
}
