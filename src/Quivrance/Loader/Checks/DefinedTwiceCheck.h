#pragma once
// OGRE keeps the objects of its scripts by name, and a name defined twice
// ends badly in as many ways as there are kinds: a second material is
// dropped without a word, a second compositor or GPU program is OGRE's
// bare "object allocation error", a second font or assembler program makes
// its translator use the null that OGRE's manager returned (the process
// ends), and a second particle system, overlay, overlay element or template,
// shared_params or sampler, or a compositor technique's texture given twice,
// throws out of the resource group's set-up with the game's index.
//
// One rule for all of them, checked as OGRE is about to build each object
// of a script (ScriptObjectBuild.h, so an object built before it in the same
// script counts): the first definition is kept, and the second is a data
// error naming both places, and is not made ("Data error in
// ./media/b.material: line 4: material 'Crate' is defined twice, first in
// ./media/a.material at line 1; the first is kept, this one is not made").
// A name is taken where OGRE would find it taken: materials, compositors,
// fonts and programs within their resource group (or the groups of the
// global pool), assembler and high-level programs each among their own
// kind, particle systems, overlays, overlay elements (the elements of all
// overlays together), element templates, shared_params and samplers
// everywhere, a compositor's texture within its technique. An overlay
// element or a texture defined twice is left out of the object holding it,
// which is made without it.

#include <OgreScriptCompiler.h>

#include <map>
#include <string>
#include <tuple>

namespace qv::loader {

// Whether the object is an overlay element ("overlay_element Name Type", or
// the older "element Type(Name)", "container Type(Name)" and, at the top of
// a script, "template container Type(Name)").
bool isOverlayElementObject(const Ogre::ObjectAbstractNode& object);
// The name OGRE gives such an element; "" when it makes none.
std::string overlayElementName(const Ogre::ObjectAbstractNode& element);
// Whether OGRE builds the top-level object as an overlay: "overlay Name",
// or the older form of a .overlay file, named by its class ("Hud { }").
bool isOverlayObject(const Ogre::ObjectAbstractNode& object);
// Whether OGRE builds the top-level object as a font: "font Name", or the
// older form of a .fontdef file, named by its class ("Title { }").
bool isFontObject(const Ogre::ObjectAbstractNode& object);

class DefinedTwiceCheck {
public:
    // Whether OGRE may build `object`, a top-level object of a script
    // compiled into `group`: false, said, when its name is taken; the
    // overlay elements and textures inside it whose names are taken are
    // taken out of it, said. Remembers where each name it admits is
    // defined, for the error of a later definition.
    bool admit(Ogre::ObjectAbstractNode& object, const std::string& group);

    struct Place {
        std::string file;
        int line = 0;
    };
    // OGRE's pools of names (each a map of names in OGRE).
    enum class Pool { material, assemblerProgram, highLevelProgram, sharedParams, compositor, particleSystem,
                      overlay, overlayElement, elementTemplate, font, sampler };

private:
    using Key = std::tuple<Pool, std::string, std::string>;  // pool, scope, name

    // Leaves out the elements nested in `parent` whose names are taken.
    void admitElements(Ogre::ObjectAbstractNode& parent, std::map<Key, Place>& definedHere);
    bool taken(const Key& key, const std::map<Key, Place>& definedHere) const;
    void sayDefinedTwice(const Ogre::AbstractNode& second, const std::string& what, const Key& key,
                         const std::map<Key, Place>& definedHere) const;

    std::string mGroup;
    // Where each name was last admitted; a name OGRE no longer holds (its
    // group was cleared) is admitted anew and its place replaced.
    std::map<Key, Place> mFirst;
};

}  // namespace qv::loader
