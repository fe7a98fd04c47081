// The loading halves of the load queue's requests when a task manager is
// installed: each task reads its file with its own load states and
// publishes what it got with its done flag, so that it may run on another
// thread; the queue's entry applies the result on the movie's thread.
#pragma once

#include "Gmv/Kernel/GString.h"
#include "Gmv/Loader/GMvLoadStates.h"
#include "Gmv/Loader/GMvTask.h"
#include "Gmv/Player/GMvASCSSFileLoader.h"
#include "Gmv/Player/GMvASXMLFileLoader.h"

#include <atomic>

class GMvMovieDefImpl;

// Reads a variables file whole: UTF-16 in either byte order after its mark,
// or UTF-8 (a leading mark skipped). A file that cannot be opened, like an
// empty one, reads as the empty text: the load still delivers.
bool GMv_ReadVariablesFile(GMvLoadStates* ls, const GString& url, GString* text);

class GMvMoviePreloadTask : public GMvTask
{
public:
    // gmvUrl is tried first when it is not empty.
    GMvMoviePreloadTask(GMvLoadStates* ls, UInt32 loadFlags, const GString& parentPath, const GString& url,
                        const GString& gmvUrl);
    ~GMvMoviePreloadTask() override;
    void Execute() override;

    bool IsDone() const { return Done.load(std::memory_order_acquire) != 0; }
    // The loaded definition (null when the load failed); valid once done.
    GMvMovieDefImpl* GetMovieDef() const { return pMovieDef; }

private:
    GPtr<GMvLoadStates> pLoadStates;
    UInt32 LoadFlags;
    GString ParentPath, URL, GMVURL;
    GMvMovieDefImpl* pMovieDef = nullptr;  // counted
    std::atomic<UInt32> Done{0};
};

class GMvLoadVarsTask : public GMvTask
{
public:
    GMvLoadVarsTask(GMvLoadStates* ls, const GString& parentPath, const GString& url);
    void Execute() override;

    bool IsDone() const { return Done.load(std::memory_order_acquire) != 0; }
    bool Succeeded() const { return Success; }
    const GString& GetText() const { return Text; }

private:
    GPtr<GMvLoadStates> pLoadStates;
    GString ParentPath, URL, Text;
    bool Success = false;
    std::atomic<UInt32> Done{0};
};

// An XML document or a style sheet read by the loader its object supplies.
template <class LoaderT, GMvURLInfo::UseType Use>
class GMvLoadContentTask : public GMvTask
{
public:
    GMvLoadContentTask(GMvLoadStates* ls, const GString& parentPath, const GString& url, LoaderT* loader)
        : GMvTask(Type_LoadProcess), pLoadStates(ls), ParentPath(parentPath), URL(url), pLoader(loader)
    {
    }
    void Execute() override
    {
        GString full;
        pLoadStates->BuildURL(&full, GMvURLInfo(Use, URL, ParentPath));
        pLoader->Load(full, pLoadStates->GetFileOpener());
        Done.store(1, std::memory_order_release);
    }
    bool IsDone() const { return Done.load(std::memory_order_acquire) != 0; }

private:
    GPtr<GMvLoadStates> pLoadStates;
    GString ParentPath, URL;
    GPtr<LoaderT> pLoader;
    std::atomic<UInt32> Done{0};
};

typedef GMvLoadContentTask<GMvASXMLFileLoader, GMvURLInfo::Use_LoadXML> GMvLoadXMLTask;
typedef GMvLoadContentTask<GMvASCSSFileLoader, GMvURLInfo::Use_LoadCSS> GMvLoadCSSTask;
