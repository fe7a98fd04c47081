// The counted record through which script values refer to a scriptable
// character; it outlives the character, which clears the link on death.
#pragma once

#include "Gmv/Kernel/GString.h"

class GMvASCharacter;

class GMvCharacterHandle
{
public:
    GMvCharacterHandle(const GString& name, GMvASCharacter* character) : pCharacter(character), Name(name) {}

    void AddRef() { ++RefCount; }
    void Release()
    {
        if (--RefCount == 0)
            delete this;
    }
    int GetRefCount() const { return RefCount; }

    GMvASCharacter* GetCharacter() const { return pCharacter; }
    void ResetCharacter() { pCharacter = nullptr; }
    const GString& GetName() const { return Name; }
    void SetName(const GString& name) { Name = name; }
    const GString& GetNamePath() const { return NamePath; }
    void SetNamePath(const GString& path) { NamePath = path; }

private:
    ~GMvCharacterHandle() {}
    int RefCount = 1;
    GMvASCharacter* pCharacter;  // not owning
    GString Name;
    GString NamePath;
};
