// A load of the queue that runs as a task of the installed task manager:
// the entry keeps the request and its task, and is polled once per
// advance on the movie's thread until LoadFinished says it is done. The
// movie root owns its entries and destroys unfinished ones when it dies;
// the tasks touch nothing of the movie, so they may outlive it.
//
// A movie entry's clip holds its definition's node (see GMvMovieDefNode):
// when the clip starts, the node takes what is bound by then; the root's
// advance keeps it current while the rest of the file comes in. A level
// or clip replaced or unloaded meanwhile lets its node go with it; the
// load itself only touches the definition.
#pragma once

#include "Gmv/Player/GMvLoadQueue.h"
#include "Gmv/Player/GMvLoadTasks.h"

class GASMovieClipLoader;
class GMvASCharacter;
class GMvMovieRoot;
class GMvSprite;

class GMvLoadQueueEntryMT
{
public:
    GMvLoadQueueEntryMT(GMvMovieRoot* root, const GMvLoadQueueEntry& entry) : pRoot(root), Entry(entry) {}
    virtual ~GMvLoadQueueEntryMT() {}
    GMvLoadQueueEntryMT(const GMvLoadQueueEntryMT&) = delete;
    GMvLoadQueueEntryMT& operator=(const GMvLoadQueueEntryMT&) = delete;

    // Applies what the task got; true when the entry is done.
    virtual bool LoadFinished() = 0;
    // Movie loads hold the whole list back until their file is in.
    virtual bool IsPreloadingFinished() const { return true; }
    // The task to hand to the task manager.
    virtual GMvTask* GetTask() const = 0;

    const GMvLoadQueueEntry& GetEntry() const { return Entry; }
    void Cancel() { Entry.Canceled = true; }

protected:
    GMvMovieRoot* pRoot;  // not owning: the root owns this entry
    GMvLoadQueueEntry Entry;
};

class GMvLoadQueueEntryMT_LoadMovie : public GMvLoadQueueEntryMT
{
public:
    GMvLoadQueueEntryMT_LoadMovie(GMvMovieRoot* root, const GMvLoadQueueEntry& entry, GMvMoviePreloadTask* task);
    ~GMvLoadQueueEntryMT_LoadMovie() override;
    bool LoadFinished() override;
    bool IsPreloadingFinished() const override { return pTask->IsDone(); }
    GMvTask* GetTask() const override { return pTask; }

private:
    bool Start(GMvMovieDefImpl* def);
    void Initialize();
    GASMovieClipLoader* GetLoader() const;

    GPtr<GMvMoviePreloadTask> pTask;
    GPtr<GMvASCharacter> pOldClip;  // the clip a character target replaces, found at the start
    GPtr<GMvSprite> pMovie;         // the new clip or level movie, once started
    bool Started = false;
    bool Initialized = false;
    unsigned LastLoaded = 0;
};

class GMvLoadQueueEntryMT_LoadVars : public GMvLoadQueueEntryMT
{
public:
    GMvLoadQueueEntryMT_LoadVars(GMvMovieRoot* root, const GMvLoadQueueEntry& entry, GMvLoadVarsTask* task)
        : GMvLoadQueueEntryMT(root, entry), pTask(task)
    {
    }
    bool LoadFinished() override;
    GMvTask* GetTask() const override { return pTask; }

private:
    GPtr<GMvLoadVarsTask> pTask;
};

// XML documents and style sheets: the object's loader reads, then inits.
template <class TaskT>
class GMvLoadQueueEntryMT_LoadContent : public GMvLoadQueueEntryMT
{
public:
    GMvLoadQueueEntryMT_LoadContent(GMvMovieRoot* root, const GMvLoadQueueEntry& entry, TaskT* task)
        : GMvLoadQueueEntryMT(root, entry), pTask(task)
    {
    }
    bool LoadFinished() override;
    GMvTask* GetTask() const override { return pTask; }

private:
    GPtr<TaskT> pTask;
};

typedef GMvLoadQueueEntryMT_LoadContent<GMvLoadXMLTask> GMvLoadQueueEntryMT_LoadXML;
typedef GMvLoadQueueEntryMT_LoadContent<GMvLoadCSSTask> GMvLoadQueueEntryMT_LoadCSS;
