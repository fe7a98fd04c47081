// The load queue's task path: with a task manager installed (state type
// 22), every request with a URL (host image URLs aside) becomes a task that
// the manager may run on another thread, wrapped in an entry that applies
// the result on the movie's thread. A newer request for the same target
// cancels the older one. This system installs no task manager itself; a
// host that does gets loads that progress over several advances.
#include "Gmv/Player/GMvMovieRoot.h"

#include "Gmv/Loader/GMvLoadStates.h"
#include "Gmv/Loader/GMvLoader.h"
#include "Gmv/Loader/GMvMovieDataDef.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Player/GMvLoadQueueEntryMT.h"
#include "Gmv/Player/GMvSprite.h"

#include <new>

namespace {

bool SameTarget(const GMvLoadQueueEntry& a, const GMvLoadQueueEntry& b)
{
    if ((a.Type & GMvLoadQueueEntry::Type_Level) || (b.Type & GMvLoadQueueEntry::Type_Level))
        return (a.Type & b.Type & GMvLoadQueueEntry::Type_Level) && a.Level == b.Level;
    return a.Target && b.Target && (a.Target == b.Target || a.Target->GetNamePath() == b.Target->GetNamePath());
}

bool SameObject(const GASValue& a, const GASValue& b) { return a.GetObjectRaw() && a.GetObjectRaw() == b.GetObjectRaw(); }

bool IsMovieLoad(const GMvLoadQueueEntry& e)
{
    return !(e.Type & (GMvLoadQueueEntry::Type_Variables | GMvLoadQueueEntry::Type_XML | GMvLoadQueueEntry::Type_CSS));
}

// A newer request supersedes an older entry for the same target (movies) or
// the same object (XML, style sheets); variables loads supersede nothing.
void CancelIfSuperseded(GMvLoadQueueEntryMT* e, const GMvLoadQueueEntry& entry)
{
    const GMvLoadQueueEntry& old = e->GetEntry();
    bool supersedes = false;
    if (entry.Type & GMvLoadQueueEntry::Type_XML)
        supersedes = (old.Type & GMvLoadQueueEntry::Type_XML) && SameObject(old.XMLObject, entry.XMLObject);
    else if (entry.Type & GMvLoadQueueEntry::Type_CSS)
        supersedes = (old.Type & GMvLoadQueueEntry::Type_CSS) && SameObject(old.StyleSheet, entry.StyleSheet);
    else if (IsMovieLoad(entry))
        supersedes = IsMovieLoad(old) && SameTarget(old, entry);
    if (supersedes)
        e->Cancel();
}

}  // namespace

bool GMvMovieRoot::AddLoadQueueEntry(const GMvLoadQueueEntry& entry)
{
    if (GetQueuedLoadCount() >= MaxQueuedLoads) {
        // Said once: a movie that asks in a loop would say it thousands of times a frame.
        if (!LoadQueueFullSaid && pCachedLog)
            pCachedLog->LogMessage(GMvLog::Log_Error,
                                   "Error: %d loads wait already; \"%s\" is not loaded, nor is any load asked for "
                                   "while that many wait\n",
                                   int(MaxQueuedLoads), entry.URL.ToCStr());
        LoadQueueFullSaid = true;
        return false;
    }
    GPtr<GMvTaskManager> taskManager;
    if (!entry.URL.IsEmpty() && !IsImageURL(entry.URL.ToCStr()))
        taskManager = GPtr<GMvTaskManager>::Adopt(
            static_cast<GMvTaskManager*>(GetStateAddRef(GMvState::State_TaskManager)));
    if (taskManager)
        AddLoadQueueEntryMT(entry, taskManager);
    else
        LoadQueue.push_back(entry);
    return true;
}

void GMvMovieRoot::CancelTaskEntries(const GMvLoadQueueEntry& entry)
{
    for (GMvLoadQueueEntryMT* e : TaskEntries)
        CancelIfSuperseded(e, entry);
    // Entries of a pass in progress are older than any request made during it.
    if (TaskEntriesInPass)
        for (GMvLoadQueueEntryMT* e : *TaskEntriesInPass)
            if (e)
                CancelIfSuperseded(e, entry);
}

void GMvMovieRoot::AddLoadQueueEntryMT(const GMvLoadQueueEntry& entry, GMvTaskManager* taskManager)
{
    GString parent;
    GPtr<GMvLoadStates> ls = CreateLoadStates(&parent);
    if (!ls)
        return;
    CancelTaskEntries(entry);
    GMvLoadQueueEntryMT* wrapped = nullptr;
    if (entry.Type & GMvLoadQueueEntry::Type_Variables) {
        GPtr<GMvLoadVarsTask> task = GPtr<GMvLoadVarsTask>::Adopt(new GMvLoadVarsTask(ls, parent, entry.URL));
        wrapped = new (std::nothrow) GMvLoadQueueEntryMT_LoadVars(this, entry, task);
    } else if (entry.Type & GMvLoadQueueEntry::Type_XML) {
        GPtr<GMvLoadXMLTask> task =
            GPtr<GMvLoadXMLTask>::Adopt(new GMvLoadXMLTask(ls, parent, entry.URL, entry.XMLLoader));
        wrapped = new (std::nothrow) GMvLoadQueueEntryMT_LoadXML(this, entry, task);
    } else if (entry.Type & GMvLoadQueueEntry::Type_CSS) {
        GPtr<GMvLoadCSSTask> task =
            GPtr<GMvLoadCSSTask>::Adopt(new GMvLoadCSSTask(ls, parent, entry.URL, entry.CSSLoader));
        wrapped = new (std::nothrow) GMvLoadQueueEntryMT_LoadCSS(this, entry, task);
    } else {
        // The exported form first when the movie being replaced is one.
        const GMvASCharacter* source = nullptr;
        if (entry.Type & GMvLoadQueueEntry::Type_Level)
            source = GetLevelMovie(entry.Level) ? GetLevelMovie(entry.Level) : pLevel0Movie;
        else if (entry.Target)
            source = entry.Target->ResolveCharacter(this);
        const GMvMovieDefImpl* def = source ? source->GetResourceMovieDef() : nullptr;
        bool fromGMV = def && (def->GetSWFFlags() & GMvMovieHeaderData::SWF_Stripped);
        UInt32 flags = pLevel0Def && pLevel0Def->GetBindData() ? pLevel0Def->GetBindData()->LoadFlags : 0;
        flags = (flags & ~UInt32(GMvLoader::LoadWaitCompletion | GMvLoader::LoadWaitFrame1)) |
                GMvLoader::LoadImageFiles;
        GPtr<GMvMoviePreloadTask> task = GPtr<GMvMoviePreloadTask>::Adopt(new GMvMoviePreloadTask(
            ls, flags, parent, entry.URL, fromGMV ? MakeGMVURL(entry.URL) : GString()));
        wrapped = new (std::nothrow) GMvLoadQueueEntryMT_LoadMovie(this, entry, task);
    }
    if (!wrapped)
        return;
    TaskEntries.push_back(wrapped);
    // A manager that declines the task leaves it to run here and now.
    if (!taskManager->AddTask(wrapped->GetTask()))
        wrapped->GetTask()->Execute();
}

void GMvMovieRoot::ProcessTaskEntries()
{
    for (GMvLoadQueueEntryMT* e : TaskEntries)
        if (!e->IsPreloadingFinished())
            return;
    // Entries may queue further loads while they finish: those wait for the
    // next pass, behind the older entries still unfinished, and may cancel
    // entries of this pass that they supersede.
    std::vector<GMvLoadQueueEntryMT*> entries;
    entries.swap(TaskEntries);
    std::vector<GMvLoadQueueEntryMT*>* const outerPass = TaskEntriesInPass;
    TaskEntriesInPass = &entries;
    // They still wait while the pass runs, for the bound of the queue.
    TaskEntriesInPassLeft += entries.size();
    std::vector<GMvLoadQueueEntryMT*> unfinished;
    for (size_t i = 0; i < entries.size(); ++i) {
        GMvLoadQueueEntryMT* e = entries[i];
        if (e->LoadFinished()) {
            entries[i] = nullptr;
            delete e;
            --TaskEntriesInPassLeft;
        } else {
            unfinished.push_back(e);
        }
    }
    TaskEntriesInPassLeft -= unfinished.size();
    TaskEntriesInPass = outerPass;
    unfinished.insert(unfinished.end(), TaskEntries.begin(), TaskEntries.end());
    TaskEntries.swap(unfinished);
}

void GMvMovieRoot::ClearTaskEntries()
{
    std::vector<GMvLoadQueueEntryMT*> entries;
    entries.swap(TaskEntries);
    for (GMvLoadQueueEntryMT* e : entries)
        delete e;
}
