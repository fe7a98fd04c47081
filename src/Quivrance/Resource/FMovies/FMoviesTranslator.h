#pragma once
// The movie player's translator (state type 3): the texts that movies set on
// their text fields pass through the game's localisation. A text that is a
// localisation key shows its text in the current language; any other text
// stays as it is.

#include "Gmv/Kernel/GMvTranslator.h"

namespace qv::resource {

class FMoviesTranslator : public GMvTranslator {
public:
    FMoviesTranslator() : GMvTranslator(WWT_Default) {}

    // Plain-text keys (an HTML field's key is its plain text) without
    // trailing line breaks; plain-text results; no word-wrapping calls.
    unsigned GetCaps() const override { return Cap_StripTrailingNewLines; }
    // Always true: the result is the translation, or the key itself.
    bool Translate(GMvWStringBuffer* result, const wchar16* key) override;
};

}  // namespace qv::resource
