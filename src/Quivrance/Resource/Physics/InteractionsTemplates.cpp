// The template tables of the interactions manager and the resource types
// "Collisional" (9) and "Physical" (10).
#include <algorithm>

#include "Quivrance/Resource/Archive.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/DescriptionSource.h"
#include "Quivrance/Resource/Physics/InteractionsManager.h"
#include "Quivrance/Resource/Physics/InteractionsWorld.h"
#include "Quivrance/Resource/Physics/PhysicsTemplateParser.h"

namespace qv::resource {

namespace {
constexpr TypeId kCollisionalType = TypeIds::Collisional;
constexpr TypeId kPhysicalType = TypeIds::Physical;

// Templates are cached per identifier. The first request opens the description from the archives,
// inserts a default entry, and parses into it only when the type's format is XML. In any other
// format the entry stays default and its shape is left unset. A failed parse frees the partly
// built shape and removes the entry before rethrowing, so a later request tries again from
// scratch.
template <class Template, class Parser>
Template& getTemplate(std::unordered_map<std::string, Template>& table, const std::string& identifier, TypeId type,
                      const char* kind, Parser parse, InteractionsManager& manager) {
    auto found = table.find(identifier);
    if (found != table.end()) return found->second;
    // A failure of the archive propagates and adds nothing.
    qv::core::Handle<qv::core::Stream> stream = ArchiveManager::fopen(identifier);
    // A stream that cannot be opened throws before anything is inserted, so no empty entry is
    // cached.
    if (!stream) throw std::runtime_error("physics template " + identifier + " cannot be opened");
    // References into an unordered_map survive rehashing, so the reference returned here stays
    // valid when later templates are added.
    Template& model = table[identifier];
    if (ArchiveManager::formatOf(type) == FORMAT_XML) {
        try {
            parse(stream->readAll(), model, manager, identifier, descriptionSource(kind, identifier, *stream));
        } catch (...) {
            physicsxml::freeShape(model.shape);
            table.erase(identifier);
            throw;
        }
        // This is the template's own use of the shape. A count of 1 therefore means no object
        // holds it. For example, a template with two live objects has a count of 3.
        manager.addShapeUse(model.shape);
    }
    return model;
}

template <class Table>
std::vector<std::string> identifiersOf(const Table& table) {
    std::vector<std::string> identifiers;
    identifiers.reserve(table.size());
    for (const auto& entry : table) identifiers.push_back(entry.first);
    // The list is sorted so it comes out in the same order whatever order the hash table uses.
    std::sort(identifiers.begin(), identifiers.end());
    return identifiers;
}
}  // namespace

CollisionalTemplate& InteractionsManager::getCollisionalTemplate(const std::string& identifier) {
    return getTemplate(requireWorld().collisionalTemplates, identifier, kCollisionalType, "collisional template",
                       &physicsxml::parseCollisionalTemplate, *this);
}

PhysicalTemplate& InteractionsManager::getPhysicalTemplate(const std::string& identifier) {
    return getTemplate(requireWorld().physicalTemplates, identifier, kPhysicalType, "physical template",
                       &physicsxml::parsePhysicalTemplate, *this);
}

template <class Table>
void InteractionsManager::unlinkTemplate(Table& table, const std::string& identifier) {
    // An unknown identifier is ignored, so unlinking twice is harmless.
    auto found = table.find(identifier);
    if (found == table.end()) return;
    // An object made from it is alive: the template stays.
    if (shapeUseCount(found->second.shape) > 1) return;
    // A shapeless template has a use count of 0, so it passes the test above and is simply erased.
    if (found->second.shape) releaseShape(found->second.shape);
    table.erase(found);
}

void InteractionsManager::unlinkCollisionalTemplate(const std::string& identifier) {
    // After release() there is no world data, and nothing is left to unlink.
    if (data) unlinkTemplate(data->collisionalTemplates, identifier);
}

void InteractionsManager::unlinkPhysicalTemplate(const std::string& identifier) {
    if (data) unlinkTemplate(data->physicalTemplates, identifier);
}

// Identifiers are collected first because unlinking erases entries from the map being scanned.
// Only templates whose shape has no use beyond the template's own are chosen.
void InteractionsManager::unlinkUnreferenced() {
    if (!data) return;
    std::vector<std::string> unused;
    for (const auto& entry : data->collisionalTemplates)
        if (shapeUseCount(entry.second.shape) <= 1) unused.push_back(entry.first);
    for (const std::string& identifier : unused) unlinkCollisionalTemplate(identifier);
    unused.clear();
    for (const auto& entry : data->physicalTemplates)
        if (shapeUseCount(entry.second.shape) <= 1) unused.push_back(entry.first);
    for (const std::string& identifier : unused) unlinkPhysicalTemplate(identifier);
}

std::vector<std::string> InteractionsManager::linkedCollisionalTemplateIdentifiers() const {
    return data ? identifiersOf(data->collisionalTemplates) : std::vector<std::string>();
}

std::vector<std::string> InteractionsManager::linkedPhysicalTemplateIdentifiers() const {
    return data ? identifiersOf(data->physicalTemplates) : std::vector<std::string>();
}

void InteractionsManager::addShapeUse(btCollisionShape* shape) {
    if (shape) ++requireWorld().shapeUseCounts[shape];
}

// Each call takes back one use. The last use removes the count and frees the shape. A shape that
// was never counted is left untouched.
void InteractionsManager::releaseShape(btCollisionShape* shape) {
    if (!data || !shape) return;
    auto found = data->shapeUseCounts.find(shape);
    if (found == data->shapeUseCounts.end()) return;
    if (found->second > 1) {
        --found->second;
        return;
    }
    data->shapeUseCounts.erase(found);
    physicsxml::freeShape(shape);
}

std::uint32_t InteractionsManager::shapeUseCount(btCollisionShape* shape) const {
    if (!data || !shape) return 0;
    auto found = data->shapeUseCounts.find(shape);
    return found == data->shapeUseCounts.end() ? 0 : found->second;
}

namespace {
// Before the manager exists nothing is linked: a reset, a package unlink or a
// listing must not build a physics world in a game that has none.
template <void (InteractionsManager::*Unlink)(const std::string&)>
void unlinkIfAny(std::string identifier) {
    if (InteractionsManager* manager = InteractionsManager::peekInstance()) (manager->*Unlink)(identifier);
}
void unlinkAllIfAny() {
    if (InteractionsManager* manager = InteractionsManager::peekInstance()) manager->unlinkUnreferenced();
}
template <std::vector<std::string> (InteractionsManager::*List)() const>
std::vector<std::string> listIfAny() {
    InteractionsManager* manager = InteractionsManager::peekInstance();
    return manager ? (manager->*List)() : std::vector<std::string>();
}
}  // namespace

ResourceType InteractionsManager::collisionalResourceType() {
    ResourceType type;
    type.id = kCollisionalType;
    // Unlike the other entries, linking goes through getInstance, and the template it returns is
    // discarded: linking only fills the cache.
    type.link = [](std::string identifier) { getInstance()->getCollisionalTemplate(identifier); };
    type.unlink = &unlinkIfAny<&InteractionsManager::unlinkCollisionalTemplate>;
    type.unlinkAll = &unlinkAllIfAny;
    type.linkedIdentifiers = &listIfAny<&InteractionsManager::linkedCollisionalTemplateIdentifiers>;
    return type;
}

ResourceType InteractionsManager::physicalResourceType() {
    ResourceType type;
    type.id = kPhysicalType;
    type.link = [](std::string identifier) { getInstance()->getPhysicalTemplate(identifier); };
    type.unlink = &unlinkIfAny<&InteractionsManager::unlinkPhysicalTemplate>;
    type.unlinkAll = &unlinkAllIfAny;
    type.linkedIdentifiers = &listIfAny<&InteractionsManager::linkedPhysicalTemplateIdentifiers>;
    return type;
}

}  // namespace qv::resource
