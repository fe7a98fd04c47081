// The movie's own input-method handler, used when no IME manager is
// installed: it serves the Korean input method from the raw window messages
// through the system's input-method layer, composing into the focused text
// field. Any other input language keeps its messages for the host.
#pragma once

#include "Gmv/Kernel/GTypes.h"
#include "Platform/Ime/Imm32.h"

#include <string>

class GMvASCharacter;
class GMvMovieRoot;

struct GMvIMEMessage
{
    UInt32 SubKind = 0;   // 1: the host's own
    UInt32 Message = 0;   // the window message
    UPInt WParam = 0;
    UPInt LParam = 0;
    void* Window = nullptr;
};

// 2 when the message was taken, 0 when the host keeps it.
unsigned GMv_HandleIMEMessage(GMvMovieRoot* root, GMvASCharacter* focused, const GMvIMEMessage& message);

// The result string of an input-method context, as every input-method path
// of the player takes it: at most 4,096 UTF-16 units; a longer one is cut,
// never inside a surrogate pair, and the movie's first cut is said in its log.
std::u16string GMv_ReadIMEResult(GMvMovieRoot* root, Imm32::HIMC context);
