/*
 * Implements the base side of the host's input-method manager. It holds a counted reference to the
 * composition field. It decides whether the candidate-list movie is loaded from level 9999 and a
 * script global. It turns focus changes, mouse presses and field unloads into finalizing the
 * composition and switching the input method on or off. EnableIME reaches the host only on a
 * change, and FinalizeComposition calls the host's hook before dropping the field.
 */
#include "Gmv/Player/GMvIMEManager.h"

#include "Gmv/Player/GMvExternalInterface.h"
#include "Gmv/Player/GMvFpuGuard.h"
#include "Gmv/Loader/GMvFontResource.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Player/Text/GMvEditTextCharacter.h"
#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASObject.h"

// Releasing the counted field here keeps the reference taken in SetCompositionField from outliving
// the manager.
GMvIMEManager::~GMvIMEManager() { SetCompositionField(nullptr); }

void GMvIMEManager::SetCompositionField(GMvASCharacter* field)
{
    // AddRef comes before Release so that setting the field already held cannot drop its last
    // reference in between.
    if (field)
        field->AddRef();
    if (pField)
        pField->Release();
    pField = field;
}

void GMvIMEManager::ShutDownForMovie(GMvMovieRoot* movie)
{
    // The field is dropped even when the movie is not the one served; the movie pointer is cleared
    // only on a match.
    SetCompositionField(nullptr);
    if (movie == pMovie)
        pMovie = nullptr;
}

bool GMvIMEManager::IsCandidateListLoaded() const
{
    // Without a movie at level 9999 no script is consulted.
    if (!pMovie || !pMovie->GetLevelMovie(9999))
        return false;
    // "Equals" as the script's == has it: the string "2" counts too.
    GASEnvironment* env = pMovie->GetLevel0Environment();
    if (!env)
        return false;
    // The script lookup and comparison run under the guard, which puts the floating-point settings
    // back on each return below.
    GMvFpuGuard fpu;
    GASValue state;
    if (!env->GetVariable(env->CreateString("_global.gmv_ime_candidate_list_state"), &state))
        return false;
    return state.IsEqual(env, GASValue(2.0));
}

bool GMvIMEManager::SetCandidateListStyle(GMvMovieRoot* movie, const GMvIMECandidateListStyle& style)
{
    // The style is stored even when the list is not loaded, so GetCandidateListStyle can later
    // answer it from the movie root; false only says the host was not given it.
    if (movie)
        movie->SetIMECandidateListStyle(style);
    if (!IsCandidateListLoaded())
        return false;
    OnSetCandidateListStyle(style);
    return true;
}

bool GMvIMEManager::GetCandidateListStyle(GMvMovieRoot* movie, GMvIMECandidateListStyle* style)
{
    // A loaded list makes the host the source; otherwise the movie root's copy is used, and false
    // comes only when no movie is given.
    if (IsCandidateListLoaded()) {
        OnGetCandidateListStyle(style);
        return true;
    }
    if (!movie)
        return false;
    *style = movie->GetIMECandidateListStyle();
    return true;
}

void GMvIMEManager::EnableIME(bool enabled)
{
    // EnableState starts at -1, so the first call always reaches the host. For example,
    // EnableIME(false) on a fresh manager stores 0 and calls OnEnableIME(false); a second
    // EnableIME(false) returns here.
    if (EnableState == (enabled ? 1 : 0))
        return;
    EnableState = enabled ? 1 : 0;
    OnEnableIME(enabled);
}

void GMvIMEManager::FinalizeComposition()
{
    // The host's hook runs while pField still names the field.
    OnFinalizeComposition();
    SetCompositionField(nullptr);
}

bool GMvIMEManager::IsFocusedTextField(GMvASCharacter* ch, GMvASCharacter* focused) const
{
    // The static_cast is reached only after the type test has found a text field.
    return ch && ch == focused && ch->GetObjectType() == GMvCharacter::Object_TextField &&
           static_cast<GMvEditTextCharacter*>(ch)->IsIMEEnabled();
}

namespace {

bool IsTextFieldWithIME(GMvASCharacter* ch)
{
    return ch && ch->GetObjectType() == GMvCharacter::Object_TextField &&
           static_cast<GMvEditTextCharacter*>(ch)->IsIMEEnabled();
}

// The character or one of its ancestors has the member.
bool HasMemberUp(GMvASCharacter* ch, const char* name)
{
    // The walk covers the character and at most 255 ancestors.
    for (int depth = 0; ch && depth < 256; ++depth, ch = ch->GetParent()) {
        GASEnvironment* env = ch->GetASEnvironment();
        GASObject* obj = ch->GetASObject();
        GASValue v;
        // A character without an environment or script object is skipped, and the walk goes on to
        // its parent.
        if (env && obj && obj->GetMemberRaw(env->GetSC(), env->CreateConstString(name), &v))
            return true;
    }
    return false;
}

}  // namespace

GMvASCharacter* GMvIMEManager::HandleFocus(GMvMovieRoot* movie, GMvASCharacter* oldFocus, GMvASCharacter* newFocus,
                                           GMvASCharacter* clicked)
{
    // A movie this manager does not serve keeps the focus it asked for.
    if (!IsManagedMovie(movie))
        return newFocus;
    // The candidate list shows in the font of the field that gets the focus.
    if (newFocus && newFocus->GetObjectType() == GMvCharacter::Object_TextField && IsCandidateListLoaded()) {
        GMvEditTextCharacter* field = static_cast<GMvEditTextCharacter*>(newFocus);
        if (GMvFontResource* font = field->GetFontResource()) {
            if (GMvSprite* list = movie->GetLevelMovie(9999))
                list->SetIMECandidateListFont(font);
            font->Release();
        }
    }
    // When focus leaves a text field for nothing, a click on the manager's own windows keeps the
    // old field. Any other loss finalizes, turns the input method off and answers null. Moving to
    // another character finalizes and falls through.
    if (oldFocus && oldFocus->GetObjectType() == GMvCharacter::Object_TextField) {
        if (!newFocus) {
            if (clicked) {
                GString path;
                clicked->GetAbsolutePath(&path);
                if (CheckIMEWindowPath1(path.ToCStr()) || HasMemberUp(clicked, "isLanguageBar") ||
                    HasMemberUp(clicked, "isStatusWindow") || CheckIMEWindowPath2(path.ToCStr()) ||
                    CheckIMEWindowPath3(path.ToCStr()))
                    return oldFocus;  // the manager's own window: the focus and the composition stay
            }
            FinalizeComposition();
            EnableIME(false);
            return nullptr;
        }
        FinalizeComposition();
    }
    // Only an IME-enabled text field turns it on; focus moving to a button passes false.
    EnableIME(IsTextFieldWithIME(newFocus));
    return newFocus;
}

void GMvIMEManager::HandleMouseDown(GMvMovieRoot* movie, unsigned buttons, GMvASCharacter* underMouse)
{
    (void)buttons;
    // A press on the very field that holds the composition finalizes it.
    if (IsManagedMovie(movie) && underMouse && underMouse == pField)
        FinalizeComposition();
}

void GMvIMEManager::OnFieldUnloaded(GMvMovieRoot* movie, GMvASCharacter* field)
{
    // Only the composition field of a served movie is finalized; FinalizeComposition then releases
    // the manager's reference to it.
    if (field && field == pField && IsManagedMovie(movie))
        FinalizeComposition();
}
