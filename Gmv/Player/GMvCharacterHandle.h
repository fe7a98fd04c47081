// The counted record through which script values refer to a scriptable
// character: its name and full path ("_level0.a.b"). It outlives the
// character, which clears the link on death; a value holding it then finds
// a character placed later at the same path.
#pragma once

#include "Gmv/Kernel/GString.h"

class GMvASCharacter;
class GMvMovieRoot;

class GMvCharacterHandle
{
public:
    // The path is the parent's absolute path, ".", and the name.
    GMvCharacterHandle(const GString& name, GMvASCharacter* parent, GMvASCharacter* character);
    // Tests and other holders that know the path already.
    GMvCharacterHandle(const GString& name, GMvASCharacter* character) : pCharacter(character), Name(name) {}

    void AddRef() { ++RefCount; }
    void Release()
    {
        if (--RefCount <= 0)
            delete this;
    }
    int GetRefCount() const { return RefCount; }

    GMvASCharacter* GetCharacter() const { return pCharacter; }
    void ResetCharacter() { pCharacter = nullptr; }
    void SetCharacter(GMvASCharacter* character) { pCharacter = character; }
    const GString& GetName() const { return Name; }
    const GString& GetNamePath() const { return NamePath; }
    void SetNamePath(const GString& path) { NamePath = path; }
    void Rename(const GString& name, GMvASCharacter* parent);

    // The live character, or the one now found at the handle's path.
    GMvASCharacter* ResolveCharacter(GMvMovieRoot* root) const { return pCharacter ? pCharacter : FindByPath(root); }

private:
    ~GMvCharacterHandle() {}
    GMvASCharacter* FindByPath(GMvMovieRoot* root) const;
    int RefCount = 1;
    GMvASCharacter* pCharacter;  // not owning
    GString Name;
    GString NamePath;
};
