#include "Gmv/Script/GASDecodedCall.h"

#include "Gmv/Script/GASGlobalContext.h"

GASDecodedCallStack& GASDecodedCallStack::Get()
{
    static thread_local GASDecodedCallStack stack;
    return stack;
}

bool GASDecodedCallStack::Reserve()
{
    if (Calls.capacity() != 0)
        return false;
    // Each call counts toward the call depth: deeper nesting meets the
    // limit (or another movie's calls) first.
    Calls.reserve(GASGlobalContext::MaxCallDepth);
    return true;
}
