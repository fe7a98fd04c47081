/*
 * Builds a handle's full path from the parent's absolute path and the name, and lets a handle
 * whose character is gone look up whatever now sits at that path through the movie root.
 */
#include "Gmv/Player/GMvCharacterHandle.h"

#include "Gmv/Player/GMvASCharacter.h"
#include "Gmv/Player/GMvMovieRoot.h"

namespace {
GString PathOf(const GString& name, GMvASCharacter* parent)
{
    // With no parent the path is the bare name. A parent at "_level0.a" with the name "b" gives
    // "_level0.a.b".
    if (!parent)
        return name;
    GString path;
    parent->GetAbsolutePath(&path);
    path += ".";
    path += name;
    return path;
}
}  // namespace

GMvCharacterHandle::GMvCharacterHandle(const GString& name, GMvASCharacter* parent, GMvASCharacter* character)
    : pCharacter(character), Name(name), NamePath(PathOf(name, parent))
{}

void GMvCharacterHandle::Rename(const GString& name, GMvASCharacter* parent)
{
    Name = name;
    NamePath = PathOf(name, parent);
}

GMvASCharacter* GMvCharacterHandle::FindByPath(GMvMovieRoot* root) const
{
    return root ? root->FindCharacterByPath(NamePath.ToCStr()) : nullptr;
}
