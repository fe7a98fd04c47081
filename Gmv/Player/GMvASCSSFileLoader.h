// What a style sheet gives the movie root's load queue for StyleSheet.load:
// Load reads the file (inside the load task, which may run off the movie's
// thread, so it touches nothing of the movie), Init hands what was read to
// the style sheet object on the movie's thread. The queue holds one counted
// reference from the request until the entry is done.
#pragma once

#include "Gmv/Kernel/GRefCount.h"
#include "Gmv/Kernel/GString.h"

class GASEnvironment;
class GASObject;
class GMvFileOpener;

class GMvASCSSFileLoader : public GRefCountBase<GMvASCSSFileLoader>
{
public:
    // Shared with a loading thread: counted with interlocked operations.
    GMvASCSSFileLoader() { SetRefCountMode(1); }

    // The URL is final (built against the movie's folder); the opener may
    // be null, and may refuse the URL.
    virtual void Load(const GString& url, GMvFileOpener* opener) = 0;
    virtual void Init(GASEnvironment* env, GASObject* styleSheet) = 0;
};
