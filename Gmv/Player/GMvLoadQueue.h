// A load that a script asked for: a movie or a variables file into a level
// or a clip, an unload, the variables of a LoadVars object, an XML document
// or a style sheet. The movie root keeps these in order and carries them
// out after the frame's actions, so that a load never interrupts running
// script.
#pragma once

#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Kernel/GString.h"
#include "Gmv/Player/GMvASCSSFileLoader.h"
#include "Gmv/Player/GMvASXMLFileLoader.h"
#include "Gmv/Player/GMvCharacterHandle.h"
#include "Gmv/Script/GASValue.h"

struct GMvLoadQueueEntry
{
    enum TypeFlags : UInt32
    {
        Type_Unload = 0x01,     // the URL was empty
        Type_Level = 0x02,      // the target is a level, else a clip or an object
        Type_Variables = 0x04,  // a variables file, else a movie
        Type_XML = 0x08,
        Type_CSS = 0x10,
    };

    UInt32 Type = 0;
    int Method = 0;  // 0 none, 1 GET, 2 POST (files have no method)
    GString URL;
    int Level = -1;
    GPtr<GMvCharacterHandle> Target;  // clip targets
    // Told of a movie load's progress (a MovieClipLoader), or undefined.
    GASValue MovieClipLoader;
    // The LoadVars object whose variables load this is, or undefined.
    GASValue LoadVars;
    GASValue XMLObject;
    GPtr<GMvASXMLFileLoader> XMLLoader;
    GASValue StyleSheet;
    GPtr<GMvASCSSFileLoader> CSSLoader;
    // A newer request for the same target superseded this task entry.
    bool Canceled = false;
};
