// The host's input-method editor (state type 26), as the script machine
// reaches it: commands and the candidate-list style pass through, the input
// language comes back. The text part of the player drives composition.
#pragma once

#include "Gmv/Kernel/GMvState.h"
#include "Gmv/Kernel/GString.h"

class GMvMovieRoot;

struct GMvIMECandidateListStyle
{
    UInt32 TextColor = 0;
    UInt32 BackgroundColor = 0;
    UInt32 IndexBackgroundColor = 0;
    UInt32 SelectedTextColor = 0;
    UInt32 SelectedTextBackgroundColor = 0;
    UInt32 SelectedIndexBackgroundColor = 0;
    UInt32 ReadingWindowTextColor = 0;
    UInt32 ReadingWindowBackgroundColor = 0;
    UInt32 FontSize = 0;
    UInt32 ReadingWindowFontSize = 0;
    UInt16 Flags = 0;  // which fields hold a value
};

class GMvIMEManager : public GMvState
{
public:
    GMvIMEManager() : GMvState(State_IMEManager) {}
    virtual void HandleCommand(GMvMovieRoot* movie, const char* command, const char* parameter) = 0;
    virtual GString GetInputLanguage() = 0;
    // Stores the style in the movie root (and hands it to the host when its
    // candidate list is shown).
    virtual void SetCandidateListStyle(GMvMovieRoot* movie, const GMvIMECandidateListStyle& style);
    virtual bool GetCandidateListStyle(GMvMovieRoot* movie, GMvIMECandidateListStyle* style);
};
