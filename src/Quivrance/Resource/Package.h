#pragma once
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Core/ResourceAlloc.h"

namespace qv::resource {

// A resource whose description lists other identifiers: linking it links,
// in one call, everything a level or scene needs; unlinking it releases all
// of that and unloads what OGRE no longer uses. In packed mode it may mount
// its own zip file as a resource group named after it, whose scripts are
// parsed as it links.
class Package : public qv::core::ReferenceCounted<Package>, public ResourceAlloc {
public:
    explicit Package(const std::string& identifier);

    const std::string& identifier() const { return ownIdentifier; }
    const std::vector<std::string>& identifiers() const { return listed; }
    size_t heldCount() const { return held.size(); }

    // Fills the list from a description's text.
    void readDescription(const std::string& text, const std::string& source);

    // The link and onLink passes, inside this package's resource group.
    void link();
    // The onUnlink and unlink passes, then the unlinking of everything
    // unreferenced, inside this package's resource group.
    void unlink();

    // Holds a resource for as long as the package is linked.
    void hold(const qv::core::Handle<qv::core::AbstractReferenceCounted>& resource);

    // The class tables `Package` (handles, with link and unlink) and
    // `PackageManager` (with get).
    static void registerLuaClass();

private:
    friend class PackageManager;

    // The packages one pass has reached (Package.cpp).
    class Walk;

    // Package::unlink of each, as a game reset does, within one walk: a
    // package reached from several of them runs its passes once.
    static void unlinkEach(const std::vector<qv::core::Handle<Package>>& packages);

    // The steps of unlink, within walks that earlier unlinks may have taken
    // through this package already: its passes then do not run again.
    void unlinkWithin(Walk& releasing, Walk& unlinking);
    // Runs a pass of this package unless the walk ran it already.
    void walkFrom(Walk& walk, void (Package::*pass)(Walk&));

    // The passes over the listed identifiers. A package that other packages
    // share runs its pass once however many paths lead to it: levels listing
    // shared packages that list common ones would otherwise cost 2^depth.
    void linkPass(Walk& walk);
    void onLinkPass(Walk& walk);
    void onUnlinkPass(Walk& walk);
    void unlinkPass(Walk& walk);
    // Runs the pass of a listed package unless the walk ran it already;
    // whether it ran.
    bool walkNested(Walk& walk, const std::string& item, void (Package::*pass)(Walk&));
    // Whether a listed identifier is a package; an identifier the game's
    // index lacks is the package's mistake, said naming it.
    bool listsPackage(const std::string& item) const;
    // The same for the unlink passes: nothing when the index lacks the
    // identifier, which the link refused and so never linked.
    std::optional<bool> listsKnownPackage(const std::string& item) const;

    std::vector<std::string> listed;
    std::list<qv::core::Handle<qv::core::AbstractReferenceCounted>> held;
    std::string ownIdentifier;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::Package, "class qv::resource::Package")
