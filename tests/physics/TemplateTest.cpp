// Collisional and physical templates read from their descriptions: the
// value rules, the fallbacks, bad descriptions, and linking and unlinking.
#include <btBulletDynamicsCommon.h>

#include "PhysicsTestEnvironment.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/Resource.h"

using namespace physicstest;
using qv::resource::CollisionalTemplate;
using qv::resource::PhysicalTemplate;

namespace {

// Adds nothing; each test gets a new manager from PhysicsTest.
class PhysicsTemplateTest : public PhysicsTest {};

// The body may be empty, which leaves every value to its default.
std::string collisional(const std::string& body) { return "<collisionalTemplate>" + body + "</collisionalTemplate>"; }
std::string physical(const std::string& body) { return "<physicalTemplate>" + body + "</physicalTemplate>"; }

struct ShapeCase {
    const char* xml;
    int shapeType;
    btVector3 expectedHalfExtentsOrRadius;  // box: half extents; sphere/capsule: (radius, half height, up axis)
};

TEST_F(PhysicsTemplateTest, ShapesFollowTheirRules) {
    // An unknown or non-positive value falls back: "Sphere" is not "sphere", so the default unit
    // sphere is used and its radius 4 is ignored. Box sizes are full lengths halved (2,4,6 give
    // 1,2,3), and one zero side sends all three to 0.5. Capsule length 3 gives half height 1.5,
    // axis x is 0 and the unknown w falls back to 1, and the default capsule is radius 1, half
    // height 0.5. A hull whose mesh is absent falls back to the unit sphere.
    const ShapeCase cases[] = {
        {"<shapeType>sphere</shapeType><radius>2.5</radius>", SPHERE_SHAPE_PROXYTYPE, btVector3(2.5f, 0, 0)},
        {"<shapeType>sphere</shapeType><radius>-3</radius>", SPHERE_SHAPE_PROXYTYPE, btVector3(1, 0, 0)},
        {"<shapeType>Sphere</shapeType><radius>4</radius>", SPHERE_SHAPE_PROXYTYPE, btVector3(1, 0, 0)},
        {"", SPHERE_SHAPE_PROXYTYPE, btVector3(1, 0, 0)},
        {"<shapeType>box</shapeType><x>2</x><y>4</y><z>6</z>", BOX_SHAPE_PROXYTYPE, btVector3(1, 2, 3)},
        {"<shapeType>box</shapeType><x>2</x><y>0</y><z>4</z>", BOX_SHAPE_PROXYTYPE, btVector3(0.5f, 0.5f, 0.5f)},
        {"<shapeType>capsule</shapeType><radius>0.5</radius><length>3</length><axis>x</axis>",
         CAPSULE_SHAPE_PROXYTYPE, btVector3(0.5f, 1.5f, 0)},
        {"<shapeType>capsule</shapeType><radius>0.5</radius><length>3</length><axis>w</axis>",
         CAPSULE_SHAPE_PROXYTYPE, btVector3(0.5f, 1.5f, 1)},
        {"<shapeType>capsule</shapeType><axis>z</axis>", CAPSULE_SHAPE_PROXYTYPE, btVector3(1, 0.5f, 2)},
        {"<shapeType>convex hull</shapeType><meshName>absent.mesh</meshName>", SPHERE_SHAPE_PROXYTYPE,
         btVector3(1, 0, 0)},
    };
    int n = 0;
    for (const ShapeCase& c : cases) {
        // A new id per case keeps each read from reusing a template linked by an earlier case.
        const std::string id = "shape" + std::to_string(n++);
        archive().add(id, 9, collisional(c.xml));
        const CollisionalTemplate& model = manager().getCollisionalTemplate(id);
        ASSERT_NE(model.shape, nullptr) << c.xml;
        ASSERT_EQ(model.shape->getShapeType(), c.shapeType) << c.xml;
        const btVector3& e = c.expectedHalfExtentsOrRadius;
        if (c.shapeType == SPHERE_SHAPE_PROXYTYPE) {
            // The cast is chosen by the shape type asserted just above.
            EXPECT_FLOAT_EQ(static_cast<btSphereShape*>(model.shape)->getRadius(), e.x()) << c.xml;
        } else if (c.shapeType == BOX_SHAPE_PROXYTYPE) {
            const btVector3 half = static_cast<btBoxShape*>(model.shape)->getHalfExtentsWithMargin();
            // Compared by distance, allowing for float error when Bullet subtracts its margin and
            // adds it back.
            EXPECT_NEAR(half.distance(e), 0.0f, 1e-5f) << c.xml;
        } else {
            auto* capsule = static_cast<btCapsuleShape*>(model.shape);
            EXPECT_FLOAT_EQ(capsule->getRadius(), e.x()) << c.xml;
            EXPECT_FLOAT_EQ(capsule->getHalfHeight(), e.y()) << c.xml;
            // The axis is stored as a float in the expected vector and converted back for the
            // comparison.
            EXPECT_EQ(capsule->getUpAxis(), int(e.z())) << c.xml;
        }
        // One use per template shows that no case shares a shape with another.
        EXPECT_EQ(manager().shapeUseCount(model.shape), 1u);
    }
}

TEST_F(PhysicsTemplateTest, GroupFrictionAndBounceRules) {
    const struct {
        const char* xml;
        int group;
        float friction, bounce;
    } cases[] = {
        {"<group>7</group><friction>0.5</friction><bounce>0.25</bounce>", 7, 0.5f, 0.25f},
        {"<group>16</group><friction>-1</friction><bounce>-2</bounce>", 0, 0, 0},
        {"<group>-1</group><friction>abc</friction>", 0, 0, 0},
        {"<group>3 apples</group><friction>0.75kg</friction>", 3, 0.75f, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string id = "values" + std::to_string(n++);
        archive().add(id, 9, collisional(c.xml));
        const CollisionalTemplate& model = manager().getCollisionalTemplate(id);
        // Compared through the manager's mapping of the group number rather than the number
        // itself.
        EXPECT_EQ(model.group, manager().getCollisionGroup(c.group)) << c.xml;
        EXPECT_FLOAT_EQ(model.friction, c.friction) << c.xml;
        EXPECT_FLOAT_EQ(model.bounce, c.bounce) << c.xml;
    }
}

TEST_F(PhysicsTemplateTest, PhysicalValuesAndConstraintLimits) {
    // Started before either template is read, because errors are printed while the description is
    // read.
    testing::internal::CaptureStderr();
    archive().add("p1", 10, physical("<mass>0</mass><linearDamping>-1</linearDamping><angularDamping>0.3</angularDamping>"
                                     "<constraints>True</constraints><translateX>true</translateX>"));
    const PhysicalTemplate& p1 = manager().getPhysicalTemplate("p1");
    // Mass 0 falls back to 1 and damping -1 to 0. "True" is not "true", so constraints are off,
    // translateX is left alone and lowerX keeps its default of 1.
    EXPECT_FLOAT_EQ(p1.mass, 1.0f);
    EXPECT_FLOAT_EQ(p1.linearDamping, 0.0f);
    EXPECT_FLOAT_EQ(p1.angularDamping, 0.3f);
    EXPECT_FALSE(p1.constraints);
    EXPECT_FLOAT_EQ(p1.linearLimits.lowerX, 1.0f);
    // A unit sphere of mass 1: inertia 2/5 m r^2 on each axis.
    EXPECT_NEAR(p1.localInertia.x(), 0.4f, 1e-5f);

    archive().add("p2", 10, physical("<mass>3</mass><constraints>true</constraints><translateZ>true</translateZ>"
                                     "<translateX>yes</translateX><rotateX>locked</rotateX>"
                                     "<rotateY>constrained</rotateY><rotateYMin>0.5</rotateYMin><rotateYMax>0.2</rotateYMax>"
                                     "<rotateZ>constrained</rotateZ><rotateZMin>-0.3</rotateZMin><rotateZMax>0.4</rotateZMax>"));
    const PhysicalTemplate& p2 = manager().getPhysicalTemplate("p2");
    EXPECT_TRUE(p2.constraints);
    EXPECT_FLOAT_EQ(p2.mass, 3.0f);
    const auto& l = p2.linearLimits;
    const auto& a = p2.angularLimits;
    // Translation defaults to lower 1 and upper 0, as on X ("yes" reads as false) and Y, while
    // translateZ true gives 0 and 0. Rotation X "locked" gives 0 and 0, and constrained axes keep
    // their limits as written, even a minimum of 0.5 above a maximum of 0.2.
    EXPECT_EQ(std::vector<float>({l.lowerX, l.upperX, l.lowerY, l.upperY, l.lowerZ, l.upperZ}),
              std::vector<float>({1, 0, 1, 0, 0, 0}));
    EXPECT_EQ(std::vector<float>({a.lowerX, a.upperX, a.lowerY, a.upperY, a.lowerZ, a.upperZ}),
              std::vector<float>({0, 0, 0.5f, 0.2f, -0.3f, 0.4f}));
    // A switch is on for "true" alone; other texts are off, and said.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in physical template p1: constraints 'True' is neither true nor false; it reads as false\n"
              "Data error in physical template p2: translateX 'yes' is neither true nor false; it reads as false\n");
}

// Numbers are the leading decimal number of their text, so "nan", "inf" and
// "0x10" read as 0 and take their element's rule; a number the physics
// cannot hold is a data error naming the description and reads as 0 too.
// A NaN bounce or damping once reached Bullet and, a few seconds later,
// OGRE's assertion on the tied visual's place.
TEST_F(PhysicsTemplateTest, NumbersAreLeadingDecimalsWithinWhatThePhysicsHolds) {
    // Started before either read; numbersNaN adds no line to the report, because text with no
    // leading number is not a data error.
    testing::internal::CaptureStderr();
    archive().add("numbersNaN", 10,
                  physical("<bounce>nan</bounce><friction>inf</friction><linearDamping>nan</linearDamping>"
                           "<angularDamping>-nan</angularDamping><shapeType>sphere</shapeType><radius>0x10</radius>"));
    archive().add("numbersHuge", 10,
                  physical("<mass>1e300</mass><bounce>2e6</bounce><shapeType>capsule</shapeType><radius>1e7</radius>"
                           "<length>5</length>"));
    const PhysicalTemplate& nan = manager().getPhysicalTemplate("numbersNaN");
    const PhysicalTemplate& huge = manager().getPhysicalTemplate("numbersHuge");
    const std::string report = testing::internal::GetCapturedStderr();
    // Radius "0x10" reads as 0, so the sphere rule gives 1.
    EXPECT_EQ(std::vector<float>({nan.bounce, nan.friction, nan.linearDamping, nan.angularDamping,
                                  static_cast<btSphereShape*>(nan.shape)->getRadius()}),
              std::vector<float>({0, 0, 0, 0, 1}));
    auto* capsule = static_cast<btCapsuleShape*>(huge.shape);
    // 1e300 and 1e7 are out of range and read as 0, so mass and radius fall back to 1; length 5
    // gives half height 2.5.
    EXPECT_EQ(std::vector<float>({huge.mass, huge.bounce, capsule->getRadius(), capsule->getHalfHeight()}),
              std::vector<float>({1, 0, 1, 2.5f}));
    const std::string where = "Data error in physical template numbersHuge: ";
    // Errors come in the order the values are read (bounce, radius, mass), not the order in the
    // text, where mass comes first.
    EXPECT_EQ(report, where + "bounce 2e+06 is not within -1e+06 to 1e+06; it reads as 0\n" + where +
                          "radius 1e+07 is not within -1e+06 to 1e+06; it reads as 0\n" + where +
                          "mass 1e+300 is not within -1e+06 to 1e+06; it reads as 0\n");
}

// A template keeps its defaults whatever its text; the mistakes of the
// game's data are said naming the description.
TEST_F(PhysicsTemplateTest, BadDescriptionsGiveDefaultsWithADataError) {
    archive().add("broken", 9, "<collisionalTemplate>\n<group>3</Group>\n</collisionalTemplate>");
    archive().add("wrongRoot", 10, "<other><mass>5</mass></other>");
    testing::internal::CaptureStderr();
    const CollisionalTemplate& broken = manager().getCollisionalTemplate("broken");
    const PhysicalTemplate& wrongRoot = manager().getPhysicalTemplate("wrongRoot");
    const std::string report = testing::internal::GetCapturedStderr();
    // Defaults after a bad description: group 0, a sphere shape and mass 1.
    EXPECT_EQ(broken.group, manager().getCollisionGroup(0));
    EXPECT_EQ(broken.shape->getShapeType(), SPHERE_SHAPE_PROXYTYPE);
    EXPECT_FLOAT_EQ(wrongRoot.mass, 1.0f);
    EXPECT_EQ(report,
              "Data error in collisional template broken: line 2, column 9: Error reading end tag; the template "
              "keeps its defaults\n"
              "Data error in physical template wrongRoot: no <physicalTemplate> element; the template keeps its "
              "defaults\n");
}

TEST_F(PhysicsTemplateTest, AMissingDescriptionIsTheArchivesErrorAndLinksNothing) {
    // The archive's error comes back through Lua with the chunk's name and line.
    EXPECT_EQ(run("return InteractionsManager.instantiatePhysicalFromTemplate('nowhere')"), "error: [string \"test\"]:1: cannot fopen nowhere");
    EXPECT_TRUE(manager().linkedPhysicalTemplateIdentifiers().empty());
}

// An archive that keeps collisional templates in another form than XML.
struct BinaryPhysicsArchive : qvtest::MemoryArchive {
    // Type 9, the one collisional templates are added under in these tests, reports format 2,
    // which the manager does not read as XML.
    std::uint32_t formatOf(qv::resource::TypeId type) override { return type == 9 ? 2 : 1; }
};

TEST_F(PhysicsTemplateTest, ATemplateWithoutAShapeCannotMakeObjects) {
    BinaryPhysicsArchive binary;
    binary.add("binary", 9, "<collisionalTemplate/>");
    // binary is local and dies with this scope, so the process archive goes back in before any
    // assertion.
    qv::resource::ArchiveManager::install(&binary);
    const std::string error = run("return InteractionsManager.instantiateCollisionalFromTemplate('binary', '', '')");
    qv::resource::ArchiveManager::install(&archive());
    EXPECT_EQ(error, "error: [string \"test\"]:1: collisional template binary has no collision shape (its description "
                     "is not in XML form)");
    // The entry stays linked with its fresh values, and unlinks as unused.
    EXPECT_EQ(manager().linkedCollisionalTemplateIdentifiers(), std::vector<std::string>({"binary"}));
    // No object was made from the template, so it counts as unreferenced.
    manager().unlinkUnreferenced();
    EXPECT_TRUE(manager().linkedCollisionalTemplateIdentifiers().empty());
}

TEST_F(PhysicsTemplateTest, UnlinkKeepsTemplatesInUseAndResetDropsTheOthers) {
    archive().add("used", 9, collisional("<shapeType>box</shapeType>"));
    archive().add("idle", 9, collisional(""));
    archive().add("heavy", 10, physical(""));
    // T keeps the object alive, which keeps "used" referenced.
    ASSERT_EQ(run("T = {} T.used = InteractionsManager.instantiateCollisionalFromTemplate('used', '', '')"), "");
    manager().getCollisionalTemplate("idle");
    manager().getPhysicalTemplate("heavy");
    // Unlinking a template that is still in use leaves it linked.
    qv::resource::Resource::unlink("used");
    EXPECT_EQ(manager().linkedCollisionalTemplateIdentifiers(), std::vector<std::string>({"idle", "used"}));
    // unlinkAll drops the idle collisional and physical templates but keeps "used".
    qv::resource::Resource::unlinkAll();
    EXPECT_EQ(manager().linkedCollisionalTemplateIdentifiers(), std::vector<std::string>({"used"}));
    EXPECT_TRUE(manager().linkedPhysicalTemplateIdentifiers().empty());
    // Once the last reference is collected, the next unlink removes it.
    run("T.used = nil collectgarbage()");
    qv::resource::Resource::unlink("used");
    EXPECT_TRUE(manager().linkedCollisionalTemplateIdentifiers().empty());
    // Linking through the registry reads the description once.
    qv::resource::Resource::link("heavy");
    // The second link finds "heavy" already linked and adds no entry.
    qv::resource::Resource::link("heavy");
    EXPECT_EQ(manager().linkedPhysicalTemplateIdentifiers(), std::vector<std::string>({"heavy"}));
}

// A game without physics never builds a world: resets, package unlinks and
// listings through the registry find nothing linked instead.
TEST_F(PhysicsTemplateTest, RegistrySweepsAndListingsMakeNoWorld) {
    archive().add("crate", 9, collisional(""));
    archive().add("heavy", 10, physical(""));
    // Nothing below until link touches the manager, so peekInstance stays null after these sweeps.
    destroyManager();
    qv::resource::Resource::unlinkAll();
    qv::resource::Resource::unlink("crate");
    qv::resource::Resource::unlink("heavy");
    EXPECT_TRUE(qv::resource::Resource::linkedResources().empty());
    EXPECT_EQ(qv::resource::InteractionsManager::peekInstance(), nullptr);
    // Linking is what builds it.
    qv::resource::Resource::link("crate");
    ASSERT_NE(qv::resource::InteractionsManager::peekInstance(), nullptr);
    EXPECT_EQ(qv::resource::Resource::linkedResources(), std::vector<std::string>({"crate"}));
}

}  // namespace
