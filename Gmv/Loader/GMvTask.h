// Units of loading work. Without a task manager (the case here) every task
// runs on the thread that asked for it.
#pragma once

#include "Gmv/Kernel/GPtr.h"

class GMvLoadStates;
class GMvLoaderImpl;

class GMvTask : public GRefCountBase<GMvTask>
{
public:
    enum TaskType { Type_LoadProcess = 0x20001, Type_MovieImageLoad = 0x20002, Type_MovieBindProcess = 0x20003 };

    explicit GMvTask(TaskType type) : Type(type), TaskState(0) { SetRefCountMode(1); }
    ~GMvTask() override {}
    virtual void Execute() = 0;
    virtual void OnAbandon(bool started) {}

    TaskType GetTaskType() const { return Type; }
    UInt32 GetTaskState() const { return TaskState; }

private:
    TaskType Type;
    UInt32 TaskState;
};

// A task of a load: it keeps the load's states and stays registered with the
// loader implementation while it lives.
class GMvLoaderTask : public GMvTask
{
public:
    GMvLoaderTask(GMvLoadStates* ls, TaskType type);
    ~GMvLoaderTask() override;

    GMvLoadStates* GetLoadStates() const { return pLoadStates; }

private:
    friend class GMvLoaderImpl;
    GPtr<GMvLoadStates> pLoadStates;
    GMvLoaderImpl* pLoaderImpl;
};
