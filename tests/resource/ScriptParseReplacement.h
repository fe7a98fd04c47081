#pragma once
// Replaces a file (a script, the zip holding it) when OGRE announces the
// script it parses, before it opens it: after its folder was read, as
// content synced into the game's folder while it starts does.
#include <OGRE/OgreResourceGroupManager.h>

#include <functional>
#include <string>
#include <utility>

namespace qvtest {

class ScriptParseReplacement : public Ogre::ResourceGroupListener {
public:
    ScriptParseReplacement(std::string script, std::function<void()> replace)
        : script(std::move(script)), replace(std::move(replace)) {}
    void scriptParseStarted(const Ogre::String& name, bool&) override {
        if (name == script) replace();
    }

private:
    std::string script;
    std::function<void()> replace;
};

}  // namespace qvtest
