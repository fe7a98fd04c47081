// MovieClipLoader (object type 25): loads movies into clips and levels
// through the movie root's load queue and tells its listeners, itself
// first, how each load went. The movie root calls the Notify operations
// while it processes the queue.
#pragma once

#include "Gmv/Script/GASPrototype.h"

#include <map>
#include <string>

class GMvASCharacter;
class GMvCharacterHandle;

class GASMovieClipLoader : public GASObject
{
public:
    explicit GASMovieClipLoader(const GASStringContext* sc) : GASObject(sc) {}
    explicit GASMovieClipLoader(GASEnvironment* env);

    int GetObjectType() const override { return ObjectType_MovieClipLoader; }

    virtual void NotifyOnLoadStart(GASEnvironment* env, GMvASCharacter* target);
    virtual void NotifyOnLoadComplete(GASEnvironment* env, GMvASCharacter* target, int status);
    virtual void NotifyOnLoadInit(GASEnvironment* env, GMvASCharacter* target);
    virtual void NotifyOnLoadError(GASEnvironment* env, GMvASCharacter* target, const char* error, int status);
    // The same for a target that may be gone: listeners get the clip value
    // the load was asked for, which then names nothing.
    void NotifyOnLoadError(GASEnvironment* env, GMvCharacterHandle* target, const char* error, int status);
    // Remembers the counts under the target's path (getProgress) and broadcasts them.
    virtual void NotifyOnLoadProgress(GASEnvironment* env, GMvASCharacter* target, int loaded, int total);

    struct Progress
    {
        int BytesLoaded;
        int BytesTotal;
    };
    // The last counts reported for a target path, or null.
    const Progress* GetProgress(const char* path) const;

private:
    std::map<std::string, Progress> ProgressByPath;
};

class GASMovieClipLoaderProto : public GASPrototype<GASMovieClipLoader>
{
public:
    GASMovieClipLoaderProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);
};

class GASMovieClipLoaderCtorFunction : public GASCFunctionObject
{
public:
    explicit GASMovieClipLoaderCtorFunction(const GASStringContext* sc);
    GASObject* CreateNewObject(GASEnvironment* env) override { return new GASMovieClipLoader(env); }
};

