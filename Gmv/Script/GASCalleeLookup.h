// GASEnvironment::FindCallee, inline at a decoded call: the running clip's
// variable a call site of a written name remembers (GASCalleeSite), in a few
// tests, else the look-up.
#pragma once

#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Script/GASDecodedBody.h"

inline const GASValue* GASEnvironment::FindCallee(GASStringNode* name, const GASWithStack& withStack,
                                                  GASCalleeSite* site)
{
    // FindLocalValue's answer is the running clip's remembered variable of
    // the name, or none, while no frame to search stands before the clip
    // and it is the target (a decoded body runs with no with scope: a run
    // with one takes the record loop). A table of stamp 0 has no members:
    // the site's nothing is then the answer too. The slot's value may have
    // become a getter's since: it holds no function either.
    if ((DeferredTop || LocalFrames.empty()) && Target == OwnTarget && OwnSprite &&
        site->Stamp == OwnSprite->GetVariableStamp())
        return site->Slot;
    return FindAndRememberCallee(name, withStack, site);
}
