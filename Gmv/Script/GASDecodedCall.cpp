#include "Gmv/Script/GASDecodedCall.h"

#include "Gmv/Script/GASGlobalContext.h"

GASDecodedCallStack& GASDecodedCallStack::Get()
{
    static thread_local GASDecodedCallStack stack;
    return stack;
}

bool GASDecodedCallStack::Reserve()
{
    if (!Calls.empty())
        return false;
    // Each call counts toward the call depth: deeper nesting meets the
    // limit (or another movie's calls) first.
    Calls.resize(GASGlobalContext::MaxCallDepth);
    pNext = Calls.data();
    pEnd = pNext + Calls.size();
    return true;
}
