/*
 * Implements the base of display-list characters. The world matrix and colour transform come from
 * walking up the parent chain. Lookups such as the movie root, resource definition, font manager,
 * level and root movies, and log settings are each passed to the parent, so they resolve at the
 * nearest ancestor that overrides them. A parentless character yields null or a default. The file
 * also marks a character as removed on unload, hands key events to the keyboard state's listeners,
 * and offers checked downcasts.
 */
#include "Gmv/Player/GMvCharacter.h"

#include "Gmv/Loader/GMvCharacterDef.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Player/GMvASCharacter.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Script/GMvKeyboardState.h"

GMvCharacter::GMvCharacter(GMvASCharacter* parent, int id) : Id(id), pParent(parent) {}

GMvCharacter::~GMvCharacter() {}

const GString& GMvCharacter::GetName() const
{
    static const GString empty;
    return empty;
}

GMatrix2D GMvCharacter::GetWorldMatrix() const
{
    // Starts from the own matrix and appends each parent's in turn, so the result maps own
    // coordinates to the root's: at (10, 0) inside a parent at (100, 0), the own origin lands at
    // (110, 0).
    GMatrix2D m = Matrix;
    for (const GMvCharacter* p = pParent; p; p = p->GetParent())
        m.Append(p->GetMatrix());
    return m;
}

GCxform GMvCharacter::GetWorldCxform() const
{
    GCxform cx = ColorTransform;
    for (const GMvCharacter* p = pParent; p; p = p->GetParent()) {
        GCxform outer = p->GetCxform();
        // Each ancestor's transform is put outside the accumulated one, so the innermost applies
        // first and the root's last.
        outer.Concatenate(cx);
        cx = outer;
    }
    return cx;
}

GMvMovieRoot* GMvCharacter::GetMovieRoot() const
{
    // A parentless character has no root, so log, warning and keyboard lookups that go through the
    // root fall back to their defaults.
    return pParent ? pParent->GetMovieRoot() : nullptr;
}

void GMvCharacter::UpdateKeyListeners(const GMvEventId& id) const
{
    if (id.Id != GMvEventId::Event_KeyDown && id.Id != GMvEventId::Event_KeyUp)
        return;
    GMvMovieRoot* root = GetMovieRoot();
    if (GMvKeyboardState* keys = root ? root->GetKeyboardState() : nullptr)
        keys->UpdateListeners(int(id.KeyCode), id.AsciiCode, id.WcharCode);
}

GMvMovieDefImpl* GMvCharacter::GetResourceMovieDef() const
{
    return pParent ? pParent->GetResourceMovieDef() : nullptr;
}

GMvFontManager* GMvCharacter::GetFontManager() const
{
    return pParent ? pParent->GetFontManager() : nullptr;
}

GMvSprite* GMvCharacter::GetLevelMovie(int level) const
{
    return pParent ? pParent->GetLevelMovie(level) : nullptr;
}

GMvSprite* GMvCharacter::GetASRootMovie() const
{
    return pParent ? pParent->GetASRootMovie() : nullptr;
}

void GMvCharacter::HoldParentAfterRemoval()
{
    // Copies the raw parent pointer into the owning one, which keeps the parent alive from here
    // on.
    pParentLeft = pParent;
}

void GMvCharacter::OnEventUnload()
{
    // The flag is set before the unload event, so its handlers already see IsRemoved.
    Flags |= Flag_Removed;
    if (Flags & Flag_TopmostLevel) {
        if (GMvMovieRoot* root = GetMovieRoot())
            root->RemoveTopmostLevelCharacter(this);
    }
    OnEvent(GMvEventId(GMvEventId::Event_Unload));
}

unsigned GMvCharacter::GetVersion() const
{
    GMvMovieDefImpl* def = GetResourceMovieDef();
    // 0 when no ancestor supplies a resource definition.
    return def ? unsigned(def->GetVersion()) : 0;
}

GASEnvironment* GMvCharacter::GetASEnvironment()
{
    // Starts at the parent, so a sprite's own environment is not found here; null when no ancestor
    // is a sprite.
    for (GMvASCharacter* p = pParent; p; p = p->GetParent())
        if (GMvSprite* sprite = p->ToSprite())
            return sprite->GetASEnvironment();
    return nullptr;
}

bool GMvCharacter::WantsScriptWarnings() const
{
    GMvMovieRoot* root = GetMovieRoot();
    // Without a root, warnings are written.
    return !root || !root->IsSuppressActionErrors();
}

GMvLog* GMvCharacter::GetLog() const
{
    GMvMovieRoot* root = GetMovieRoot();
    return root ? root->GetCachedLog() : nullptr;
}

bool GMvCharacter::IsVerboseAction() const
{
    GMvMovieRoot* root = GetMovieRoot();
    return root && root->IsVerboseAction();
}

GMvASCharacter* GMvCharacter::ToASCharacter()
{
    // IsASCharacter accepts object types 2 to 5.
    return IsASCharacter() ? static_cast<GMvASCharacter*>(this) : nullptr;
}

GMvSprite* GMvCharacter::ToSprite()
{
    return GetObjectType() == Object_Sprite ? static_cast<GMvSprite*>(this) : nullptr;
}
