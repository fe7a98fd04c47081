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
//
// FRAME counts from 1 (the first frame shown); lines must not go back in
// frames. CODE is a key code (0-65535), MOUSE 0-3. CHAR is one character as
// UTF-8, "space", or U+ and hexadecimal digits. Blank lines and lines
// starting with # are skipped. Anything else is refused with its line number.
#pragma once

#include "Gmv/Player/GMvInputEvent.h"

#include <string>
#include <vector>

struct GMvScheduledEvent
{
    unsigned Frame = 1;
    GMvEvent Event;
    // Mouse presses and releases happen where the mouse last was.
    bool AtMousePosition = false;
};

// Reads the file; false with a message ("events.txt:3: ...") in *error.
bool GMv_ReadMovieEvents(const char* path, std::vector<GMvScheduledEvent>* events, std::string* error);
// The same for text already in memory; name is used in messages.
bool GMv_ParseMovieEvents(const std::string& text, const char* name, std::vector<GMvScheduledEvent>* events,
                          std::string* error);
