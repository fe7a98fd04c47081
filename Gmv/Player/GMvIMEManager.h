// The host's input-method editor (state type 26), as the script machine
// reaches it: commands and the candidate-list style pass through, the input
// language comes back. The text part of the player drives composition.
#pragma once

#include "Gmv/Kernel/GMvState.h"
#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Kernel/GString.h"

class GMvASCharacter;
class GMvCharacter;
class GMvMovieRoot;
struct GMvEvent;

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

    // What the movie root hands over. Input-method messages of HandleEvent
    // (type 14): the answer goes back to the host.
    virtual UInt32 HandleIMEEvent(GMvMovieRoot* movie, const GMvEvent& event);
    // The focus is about to move: the character that gets it instead (the
    // new focus unless composition needs otherwise).
    virtual GMvASCharacter* OnFocusChange(GMvMovieRoot* movie, GMvASCharacter* oldFocus, GMvASCharacter* newFocus);
    // A mouse button went down over the entity in the attached movie.
    virtual void HandleMouseDown(GMvMovieRoot* movie, unsigned buttons, GMvCharacter* entity);
    // The movie that composition concerns (the one that gained focus).
    virtual void AttachMovie(GMvMovieRoot* movie);
    bool IsMovieAttached(const GMvMovieRoot* movie);

private:
    GWeakPtr<GMvMovieRoot> AttachedMovie;
};
