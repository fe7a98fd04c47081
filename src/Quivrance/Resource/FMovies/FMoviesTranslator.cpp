/*
 * Carries out the movie player's translation by handing the key to the localisation manager and
 * writing its answer into the result buffer.
 */
#include "Quivrance/Resource/FMovies/FMoviesTranslator.h"

#include "Gmv/Kernel/GMvWStringBuffer.h"
#include "Quivrance/Core/LocalizationManager.h"

#include <string>

namespace qv::resource {

bool FMoviesTranslator::Translate(GMvWStringBuffer* result, const wchar16* key) {
    if (!result) return false;
    // A null key is translated as the empty string.
    const std::u16string text = key ? std::u16string(key) : std::u16string();
    const std::u16string translated = qv::core::LocalizationManager::getInstance()->translate(text);
    result->SetString(translated.c_str(), SPInt(translated.size()));
    return true;
}

}  // namespace qv::resource
