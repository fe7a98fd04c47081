#pragma once
// Base of the manager of one linked resource type: it keeps the table and
// its rules (LinkedResourceTable), reports the table to the statistics,
// releases it, and gives the type registry its operations. A manager writes
// how a resource is made (createResource) and, when it must, what happens
// before an unlink (beforeUnlink).

#include "Quivrance/Core/Manager.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Resource/LinkedResourceTable.h"
#include "Quivrance/Resource/Resource.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace qv::resource {

template <class Derived, class T, class Map = std::unordered_map<std::string, qv::core::Handle<T>>>
class LinkedResourceManager : public qv::core::Manager<Derived> {
public:
    // What notify reports, each a plain counted number.
    struct Figures {
        const char* linked;                  // under "Quivrance": how many resources are linked
        const char* heldOutside = nullptr;   // under "Quivrance": references held outside the table
        bool perIdentifier = true;           // under "Identifier": each resource's reference count
    };

    // The linked resource, linked now when it is not yet.
    qv::core::Handle<T> getOrLink(const std::string& identifier) {
        return mTable.getOrLink(identifier, [this](const std::string& id) { return createResource(id); });
    }
    // Ignored while anything but the table holds the resource (unless the
    // table unlinks regardless); nothing is reported.
    void unlink(const std::string& identifier) {
        beforeUnlink(identifier);
        mTable.unlink(identifier);
    }
    // Unlinks every resource only the table holds.
    virtual void unlinkUnreferenced() {
        for (const std::string& identifier : mTable.unreferenced()) unlink(identifier);
    }
    std::vector<std::string> linkedIdentifiers() const { return mTable.identifiers(); }
    bool isLinked(const std::string& identifier) const { return mTable.isLinked(identifier); }

    void notify(qv::core::Statistics& statistics) override {
        qv::core::Statistics::Entry& quivrance = statistics.child("Quivrance");
        quivrance.child(mFigures.linked) = number(mTable.size());
        if (mFigures.heldOutside) quivrance.child(mFigures.heldOutside) = number(mTable.referencesOutside());
        if (mFigures.perIdentifier) mTable.reportIdentifiers(statistics);
    }

    // Unlinks every linked identifier; what others still hold stays linked.
    bool release() override {
        for (const std::string& identifier : linkedIdentifiers()) unlink(identifier);
        return true;
    }

    // The type registry's operations over this manager: link, unlink,
    // unlinkAll (the unreferenced sweep), linkedIdentifiers and, when the
    // type hands its resources out, get. Only link and get create the
    // manager: before it exists nothing is linked.
    static ResourceType registryOperations(TypeId id, bool withGet = true) {
        ResourceType type;
        type.id = id;
        type.link = [](std::string identifier) { Derived::getInstance()->getOrLink(identifier); };
        type.unlink = [](std::string identifier) {
            if (Derived* manager = Derived::peekInstance()) manager->unlink(identifier);
        };
        type.unlinkAll = []() {
            if (Derived* manager = Derived::peekInstance()) manager->unlinkUnreferenced();
        };
        type.linkedIdentifiers = []() {
            Derived* manager = Derived::peekInstance();
            return manager ? manager->linkedIdentifiers() : std::vector<std::string>();
        };
        if (withGet) {
            type.get = [](std::string identifier) -> qv::core::Handle<qv::core::AbstractReferenceCounted> {
                return Derived::getInstance()->getOrLink(identifier);
            };
        }
        return type;
    }

protected:
    explicit LinkedResourceManager(Figures figures, UnlinkRule rule = UnlinkRule::RefuseWhileReferenced)
        : mFigures(figures), mTable(rule) {}

    // Makes the resource of an identifier that is not linked: opens and reads
    // its description and builds it. An exception links nothing, unless the
    // resource was entered in the table first (table().enter).
    virtual qv::core::Handle<T> createResource(const std::string& identifier) = 0;
    // Runs before every unlink request, whether the identifier is linked or not.
    virtual void beforeUnlink(const std::string& identifier) {}

    LinkedResourceTable<T, Map>& table() { return mTable; }
    const LinkedResourceTable<T, Map>& table() const { return mTable; }

private:
    static qv::core::Statistics::Entry number(std::size_t value) {
        return qv::core::Statistics::Entry(std::uint32_t(value), qv::core::Statistics::UNIT_NUMBER, true);
    }

    Figures mFigures;
    LinkedResourceTable<T, Map> mTable;
};

}  // namespace qv::resource
