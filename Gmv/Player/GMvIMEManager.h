// The host's input-method editor (state type 26). The host implements the
// virtual operations; the player forwards script commands to it, asks it on
// focus changes and mouse presses, and passes it every input-method event.
// The base keeps which movie the manager serves, the text field that holds
// the current composition and the enable state last passed on.
#pragma once

#include "Gmv/Kernel/GMvState.h"
#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Kernel/GString.h"

class GMvASCharacter;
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
    ~GMvIMEManager() override;

    // ---- the host's side
    virtual void HandleCommand(GMvMovieRoot* movie, const char* command, const char* parameter) = 0;
    virtual GString GetInputLanguage() = 0;
    virtual bool SetConversionMode(int mode) { (void)mode; return false; }
    virtual const char* GetConversionMode() { return "UNKNOWN"; }
    virtual bool SetEnabled(bool enabled) { (void)enabled; return false; }
    virtual bool GetEnabled() { return false; }
    virtual bool SetCompositionString(const char* text) { (void)text; return false; }
    // Whether this manager serves that movie.
    virtual bool IsManagedMovie(GMvMovieRoot* movie) { return movie && movie == pMovie; }
    // True when the character at the path belongs to one of the manager's
    // own windows, so that clicking it keeps the focus.
    virtual bool CheckIMEWindowPath1(const char* path) { (void)path; return false; }
    virtual bool CheckIMEWindowPath2(const char* path) { (void)path; return false; }
    virtual bool CheckIMEWindowPath3(const char* path) { (void)path; return false; }
    // An input-method event of a movie; what the movie root answers for it.
    virtual unsigned HandleEvent(GMvMovieRoot* movie, const GMvEvent& event) { (void)movie; (void)event; return 0; }
    virtual void OnFinalizeComposition() {}
    virtual void OnSetCandidateListStyle(const GMvIMECandidateListStyle& style) { (void)style; }
    virtual void OnGetCandidateListStyle(GMvIMECandidateListStyle* style) { (void)style; }
    virtual void OnEnableIME(bool enabled) { (void)enabled; }

    // Stores the style in the movie root, and hands it to the host while its
    // candidate-list movie is loaded (then true).
    virtual bool SetCandidateListStyle(GMvMovieRoot* movie, const GMvIMECandidateListStyle& style);
    virtual bool GetCandidateListStyle(GMvMovieRoot* movie, GMvIMECandidateListStyle* style);

    // The movie it serves is going away. The base lets go of the movie and
    // of a composition field; a host that overrides this calls it.
    virtual void ShutDownForMovie(GMvMovieRoot* movie);

    // ---- the player's side
    void SetMovie(GMvMovieRoot* movie) { pMovie = movie; }
    GMvMovieRoot* GetMovie() const { return pMovie; }
    // The text field that holds the current composition (set by the host).
    void SetCompositionField(GMvASCharacter* field);
    GMvASCharacter* GetCompositionField() const { return pField; }
    // A movie at level 9999 and _global.gmv_ime_candidate_list_state == 2.
    bool IsCandidateListLoaded() const;
    // Passes the state on when it differs from the last one passed.
    void EnableIME(bool enabled);
    void FinalizeComposition();
    // The character that is to receive the focus.
    GMvASCharacter* HandleFocus(GMvMovieRoot* movie, GMvASCharacter* oldFocus, GMvASCharacter* newFocus,
                                GMvASCharacter* clicked);
    void HandleMouseDown(GMvMovieRoot* movie, unsigned buttons, GMvASCharacter* underMouse);
    bool IsFocusedTextField(GMvASCharacter* ch, GMvASCharacter* focused) const;
    // A text field is unloaded: a composition it holds is finalized.
    void OnFieldUnloaded(GMvMovieRoot* movie, GMvASCharacter* field);

private:
    GMvMovieRoot* pMovie = nullptr;  // the movie served; the host keeps it alive
    GMvASCharacter* pField = nullptr;  // counted
    SByte EnableState = -1;          // -1: nothing passed yet
};
