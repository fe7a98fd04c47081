/*
 * Checks the resource type registry. registerType binds a name to a numeric id with operation
 * functions, and Resource's static calls dispatch on the type the installed archive gives an
 * identifier. The fixture installs an in-memory archive with identifiers of types 3, 8 and 15 and
 * clears the logs. TearDown re-registers the recording types and destroys the ArchiveManager.
 */
#include "ResourceTestEnvironment.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/PackageManager.h"
#include "Quivrance/Resource/Resource.h"
#include "Quivrance/Resource/ResourceModule.h"
#include "MemoryArchive.h"

using qv::resource::Resource;
using qv::resource::ResourceType;

namespace {

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        qvtest::ensureEngine();
        // Each identifier gets a type number. In these tests, 3 is the one registered as "Visual".
        archive.add("v1", 3, "");
        archive.add("d1", 8, "");
        archive.add("p1", 15, "");
        qv::resource::ArchiveManager::install(&archive);
        qvtest::operationLog().clear();
        qvtest::recordingLinked().clear();
    }
    void TearDown() override {
        // Re-registering restores the recording operations that a test may have replaced, such as
        // Visual's link.
        qvtest::registerRecordingTypes();
        // The archive goes with the fixture.
        qv::resource::ArchiveManager::destroyInstance();
    }

    qvtest::MemoryArchive archive;
};

void otherLink(std::string) { qvtest::operationLog().push_back("other link"); }

TEST_F(RegistryTest, ConflictingRegistrationsAreRefusedAndPairsReplaceOperations) {
    ResourceType visual;
    visual.id = 3;
    visual.link = &otherLink;
    // The same name with the same id replaces the operations, so linking v1 (type 3) now reaches
    // otherLink.
    Resource::registerType(visual, "Visual");
    Resource::link("v1");
    EXPECT_EQ(qvtest::operationLog(), std::vector<std::string>{"other link"});

    struct Case {
        const char* name;
        qv::resource::TypeId id;
        const char* message;
    } cases[] = {
        {"Visual", 4, "Visual name registered with different types"},
        {"Other", 3, "3 type registered with different names"},
    };
    // A known name with another id, or a known id with another name, throws these messages. The
    // registry is left unchanged, as the checks after the loop show.
    for (const Case& c : cases) {
        ResourceType type;
        type.id = c.id;
        try {
            Resource::registerType(type, c.name);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    EXPECT_FALSE(Resource::isRegistered("Other"));
    EXPECT_EQ(Resource::typeIdOf("Visual"), 3);
}

TEST_F(RegistryTest, TypeNamesAndNumbersOfTheResourceModule) {
    EXPECT_EQ(Resource::typeIdOf("Package"), 5);
    EXPECT_EQ(Resource::typeNameOf(5), "Package");
    // Name lookup is case-sensitive, and the unregistered number 12 throws.
    EXPECT_THROW(Resource::typeIdOf("visual"), std::runtime_error);
    EXPECT_THROW(Resource::typeNameOf(12), std::runtime_error);
    // A second initialize throws but keeps the registrations.
    EXPECT_THROW(qv::resource::initialize(), std::runtime_error);
    EXPECT_EQ(Resource::typeNameOf(5), "Package");
    qvtest::runLua("assert(ArchiveManager and Resource and PackageManager and Package)");
}

TEST_F(RegistryTest, ForwardingFollowsTheArchiveTypeAndSkipsMissingOperations) {
    Resource::link("v1");
    // Each call uses the operation of the identifier's archive type: v1 (3) links, d1 (8) runs
    // onLink, p1 (15) unlinks.
    Resource::onLink("d1");
    Resource::unlink("p1");
    EXPECT_EQ(qvtest::operationLog(), (std::vector<std::string>{"link v1", "onLink d1", "unlink p1"}));
    EXPECT_TRUE(Resource::get("v1"));
    // No get operation: an empty handle that callers skip.
    EXPECT_FALSE(Resource::get("p1"));
    // An identifier the archive does not hold throws.
    EXPECT_THROW(Resource::link("absent"), std::runtime_error);
}

TEST_F(RegistryTest, UnlinkAllCallsOnlyTypesThatHaveIt) {
    Resource::unlinkAll();
    // "Visual" and "Decor" have unlinkAll, "ParticleEmitter" has none.
    EXPECT_EQ(std::count(qvtest::operationLog().begin(), qvtest::operationLog().end(), "unlinkAll"), 2);
}

TEST_F(RegistryTest, LinkedResourcesIsOneSortedArray) {
    qvtest::runLua("local r = Resource.linkedResources() assert(#r == 0)");
    archive.add("b", 3, "");
    archive.add("a", 3, "");
    archive.add("c", 8, "");
    for (const char* id : {"b", "c", "a"}) Resource::link(id);
    // Three links give six sorted entries: "a" at 1 and 2, "b" at 3, "c" at 5.
    qvtest::runLua(
        "local r = Resource.linkedResources() "
        "assert(#r == 6 and r[1] == 'a' and r[2] == 'a' and r[3] == 'b' and r[5] == 'c', table.concat(r, ','))");
}

TEST_F(RegistryTest, ArchiveManagerIdentifiersForTypeAndReplacement) {
    // A type with no identifiers and an unknown type name both give an empty table rather than
    // throwing.
    qvtest::runLua(
        "local v = ArchiveManager.identifiersForType('Visual') assert(#v == 1 and v[1] == 'v1') "
        "assert(#ArchiveManager.identifiersForType('Package') == 0) "
        "assert(#ArchiveManager.identifiersForType('NoSuchType') == 0)");
    qvtest::MemoryArchive other;
    other.add("x", 2, "");
    other.binarized = true;
    // Installing replaces the archive: formatOf(2) is 2 while the binarized one is installed and 1
    // after switching back. Statistics still lists exactly one ArchiveManager.
    qv::resource::ArchiveManager::install(&other);
    EXPECT_EQ(qv::resource::ArchiveManager::formatOf(2), 2u);
    qv::resource::ArchiveManager::install(&archive);
    EXPECT_EQ(qv::resource::ArchiveManager::formatOf(2), 1u);
    size_t managers = 0;
    for (auto* notifier : qv::core::Statistics::getInstance()->notifiers()) {
        if (dynamic_cast<qv::resource::ArchiveManager*>(notifier)) ++managers;
    }
    EXPECT_EQ(managers, 1u);
}

}  // namespace
