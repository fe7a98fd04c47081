/*
 * Ties each loader task's lifetime to the loader implementation: the task registers when built and
 * unregisters when destroyed, both skipped when no implementation is found.
 */
#include "Gmv/Loader/GMvTask.h"

#include "Gmv/Loader/GMvLoadStates.h"
#include "Gmv/Loader/GMvLoader.h"

GMvLoaderTask::GMvLoaderTask(GMvLoadStates* ls, TaskType type)
    : GMvTask(type), pLoadStates(ls), pLoaderImpl(ls ? ls->GetLoaderImpl() : nullptr)
{
    if (pLoaderImpl)
        pLoaderImpl->RegisterLoadProcess(this);
}

GMvLoaderTask::~GMvLoaderTask()
{
    if (pLoaderImpl)
        pLoaderImpl->UnRegisterLoadProcess(this);
}
