// Frees script objects that keep each other alive and nothing else holds
// (an object whose method's closure frame holds the object, an object
// that is its own member), which counting alone never frees.
//
// Trial deletion over one context's objects and the local frames they hold:
// from each count, the references the graph's members hold on each other
// are taken away (GASReferenceVisitor.h); what keeps a count left is held
// from outside (a clip, the global object, the environment, the host, a
// value on a stack) and stays, with everything it reaches. The rest is
// garbage: each of its members drops what it holds, and the counts fall to
// zero, so the members die as counting would free them. Kept besides:
// objects counted on another mode (embedded, shared between threads) and
// objects a weak pointer was ever taken to (listeners, timer targets,
// class constructors), as something may still watch them.
//
// A pass never runs while a script runs: native frames may then hold
// objects by bare pointers.
#pragma once

#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Kernel/GTypes.h"
#include "Gmv/Script/GASLocalFrame.h"
#include "Gmv/Script/GASObject.h"

#include <vector>

class GASCycleCollector
{
public:
    struct Freed
    {
        UPInt Objects = 0;
        UPInt Frames = 0;
    };
    // Objects and frames that the live ones reach only by a pointer without
    // a count, while garbage holds their counts: kept for good (the caller
    // holds them until its teardown), as the pointer expects.
    struct Pins
    {
        std::vector<GPtr<GASObject>> Objects;
        std::vector<GPtr<GASLocalFrame>> Frames;
    };

    // objects: every object of one context. Frees what only garbage holds.
    static Freed Collect(const std::vector<GASObject*>& objects, Pins* pins);
};
