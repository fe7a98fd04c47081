// A state (type 27) through which a host adds its own script classes to a
// movie: every new movie root asks it, with its global context, to extend
// the movie's _global. This system installs none; hosts and tests may.
#pragma once

#include "Gmv/Kernel/GMvState.h"

class GASGlobalContext;

class GMvScriptExtension : public GMvState
{
public:
    enum RequestCode : unsigned
    {
        // A new movie's global context is ready for the host's classes.
        Request_InitGlobalContext = 8,
    };
    struct Request
    {
        GASGlobalContext* pGlobalContext = nullptr;
        unsigned Code = 0;
    };

    GMvScriptExtension() : GMvState(State_ScriptExtension) {}
    virtual void HandleRequest(GASGlobalContext* globalContext, const Request& request) = 0;
};
