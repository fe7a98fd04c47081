// The input of `gmvrun --events FILE`: host events applied at the start of
// given frames, so that movies can be driven headless. One event a line:
//
//   FRAME mouse-move X Y [MOUSE]     move to (X, Y), movie pixels
//   FRAME mouse-down BUTTON [MOUSE]  press a button (0 left, 1 right, 2 middle)
//   FRAME mouse-up BUTTON [MOUSE]    release it (both where the mouse is)
//   FRAME wheel DELTA [MOUSE]        turn the wheel by DELTA steps
//   FRAME key-down CODE [CHAR]       a key goes down; CHAR is what it types
//   FRAME key-up CODE [CHAR]         the key comes up
//   FRAME char CHAR                  a character typed without a key
//   FRAME focus in|out               the movie gains or loses the focus
//   FRAME flush                      the movie handles the input so far
//                                    without moving time (advance by 0 s)
//
// Input-method lines play through the runner's input-method session (its
// window's composition), whose messages reach the movie:
//
//   FRAME ime-start                  a composition starts
//   FRAME ime-compose TEXT [CURSOR]  the text being composed; | between clauses
//   FRAME ime-result TEXT            the composition ends in TEXT
//   FRAME ime-cancel                 the composition is dropped
//   FRAME ime-end                    the composition ends
//   FRAME ime-candidates SELECTED WORD...  the candidate list opens (or changes)
//   FRAME ime-select INDEX           another candidate is selected
//   FRAME ime-close-candidates       the candidate list closes
//   FRAME ime-korean JAMO            Korean keys (jamo U+3131-U+3163) through
//                                    the syllable composer
//   FRAME ime-korean-end             the syllable under construction is done
//
// FRAME counts from 1 (the first frame shown); lines must not go back in
// frames. CODE is a key code (0-65535), MOUSE 0-3. CHAR is one character as
// UTF-8, "space", or U+ and hexadecimal digits. TEXT, WORD and JAMO are
// UTF-8 without spaces; CURSOR (default: the end) and candidate indexes
// count UTF-16 units and candidates from 0. Blank lines and lines starting
// with # are skipped. Anything else is refused with its line number.
//
// The movie takes the input of a frame together when that frame is advanced,
// as it would from a host that reports several events between two frames:
// the keyboard state scripts read is the one after the last event, and what
// fields and buttons queue in reply runs after every listener has heard every
// key. A flush lets the movie handle the input before it first, so one frame
// can carry a sequence of inputs that each find the previous one done.
#pragma once

#include "Gmv/Player/GMvInputEvent.h"

#include <cstdint>
#include <string>
#include <vector>

// One step of an input method, played when its frame comes.
struct GMvInputMethodStep
{
    enum Kind
    {
        None,
        Start,
        Compose,
        Result,
        Cancel,
        End,
        OpenCandidates,
        SelectCandidate,
        CloseCandidates,
        KoreanKeys,
        KoreanEnd,
    };
    Kind Op = None;
    std::u16string Text;            // composition, result or jamo
    std::vector<uint32_t> Clauses;  // start of every clause of a composition
    uint32_t Cursor = 0;
    std::vector<std::u16string> Candidates;
    uint32_t Selected = 0;
};

struct GMvScheduledEvent
{
    unsigned Frame = 1;
    GMvEvent Event;
    // Mouse presses and releases happen where the mouse last was.
    bool AtMousePosition = false;
    // Set (Op not None) for an input-method line; Event is unused then.
    GMvInputMethodStep InputMethod;
    // Not an event: the movie handles the input given before this line.
    bool Flush = false;
};

// Reads the file; false with a message ("events.txt:3: ...") in *error.
bool GMv_ReadMovieEvents(const char* path, std::vector<GMvScheduledEvent>* events, std::string* error);
// The same for text already in memory; name is used in messages.
bool GMv_ParseMovieEvents(const std::string& text, const char* name, std::vector<GMvScheduledEvent>* events,
                          std::string* error);
