// The runner's input method: the ime-* lines of an events file play through
// an input-method session of the runner's own window, and the window
// messages it produces reach the movie as input-method events with that
// window. As the host's input-method manager, the runner shows a composition
// with its clauses and cursor in the focused text field, commits results,
// and reports candidate lists on the error stream, with the font of the
// candidate-list movie when one is loaded at level 9999. Under the Korean
// layout the movie's own handler serves the messages, as it does on a host
// without a manager.
#pragma once

#include "Gmv/Player/GMvIMEManager.h"
#include "Gmv/Runner/MovieEvents.h"
#include "Platform/Ime/Imm32.h"

#include <cstdio>

class GMvEditTextCharacter;

class GMvRunnerInputMethod : public GMvIMEManager
{
public:
    // Reports go to the stream (the runner's error stream).
    GMvRunnerInputMethod(GMvMovieRoot* movie, std::FILE* reports);

    // Plays one step; its messages go to the movie at once.
    void Apply(const GMvInputMethodStep& step);

    // ---- the host's side of the manager
    void HandleCommand(GMvMovieRoot*, const char*, const char*) override {}
    GString GetInputLanguage() override;
    bool SetEnabled(bool enabled) override;
    bool GetEnabled() override { return Enabled; }
    unsigned HandleEvent(GMvMovieRoot* movie, const GMvEvent& event) override;
    void OnFinalizeComposition() override;

private:
    void Send(const std::vector<Imm32::WindowMessage>& messages);
    // The focused text field that takes compositions, or null.
    GMvEditTextCharacter* ComposingField(GMvMovieRoot* movie) const;
    void ShowComposition(GMvEditTextCharacter* field, Imm32::HIMC context);
    void ReportCandidates(GMvMovieRoot* movie, Imm32::HIMC context);

    GMvMovieRoot* pRoot;  // the movie served; it holds this manager
    std::FILE* pReports;
    Imm32::Session Session;
    Imm32::KoreanInputMethod Korean;
    bool KoreanComposing = false;
    bool Enabled = true;
};
