/*
 * Turns the XML descriptions of collisional and physical templates into template structs and never
 * fails. rootOf parses the text and finds the root, and every value is read through text, so a
 * missing root or element falls back to that value's default. parseCollisional fills the group,
 * friction, bounce and a newly made Bullet shape. parsePhysicalTemplate runs it first, then adds
 * mass, damping, the inertia computed from that shape and, when switched on, the axis limits.
 * freeShape releases each kind of shape the way it was made.
 */
#include "Quivrance/Resource/Physics/PhysicsTemplateParser.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <OGRE/OgreMeshManager.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <tinyxml.h>

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/XmlNesting.h"
#include "Quivrance/Loader/DescriptionNumbers.h"
#include "Quivrance/Loader/DescriptionSwitches.h"
#include "Quivrance/Loader/SceneAttributes.h"
#include "Quivrance/Resource/Physics/CollisionMeshBuilder.h"
#include "Quivrance/Resource/Physics/InteractionsManager.h"
#include "Quivrance/Resource/MeshAvailability.h"

namespace qv::resource::physicsxml {

namespace {

// A missing element reads as the empty text.
std::string text(const TiXmlElement* root, const char* name) {
    // Null falls through each step: no root, no such child, or a child with no text all give the
    // empty string.
    const TiXmlElement* element = root ? root->FirstChildElement(name) : nullptr;
    const char* value = element ? element->GetText() : nullptr;
    return value ? std::string(value) : std::string();
}

// Sizes, masses, coefficients and angles the physics can hold: Bullet's
// inertias (mass times size squared) and contact impulses stay finite in
// single precision.
constexpr double kMaxTemplateMagnitude = 1e6;

// The leading decimal number of the element's text; 0 when it does not
// begin with one ("nan", "inf", "0x10" read as 0). A number beyond
// kMaxTemplateMagnitude is a data error naming the description and reads
// as 0 too, so the element's own rule gives its default.
float number(const TiXmlElement* root, const char* name, const std::string& source) {
    // The bounds are plus and minus kMaxTemplateMagnitude with 0.0 as the fallback; source and the
    // element's name go to the data error so the report can point at the value.
    return static_cast<float>(qv::loader::readDescriptionReal(text(root, name).c_str(), -kMaxTemplateMagnitude,
                                                              kMaxTemplateMagnitude, 0.0, source, name));
}
long long integer(const TiXmlElement* root, const char* name) {
    return qv::loader::parseLeadingInteger(text(root, name).c_str());
}

// Zero and below become 1: a missing mass reads as 0 and so as 1, and a radius of -2 also becomes
// 1.
float positive(float value) { return value > 0.0f ? value : 1.0f; }
float nonNegative(float value) { return value < 0.0f ? 0.0f : value; }

// Loads a mesh whose buffers keep shadow copies, so its geometry can be
// read back; null when it cannot be loaded, which is the game data's
// mistake: a data error naming the description.
Ogre::MeshPtr loadMesh(const std::string& meshName, const std::string& source) {
    // Without a MeshManager no mesh can load and no error is reported; meshShape then uses the
    // unit sphere.
    if (!Ogre::MeshManager::getSingletonPtr()) return Ogre::MeshPtr();
    const std::string fallback = "; a sphere of radius 1 is used";
    if (!qv::resource::meshIsAvailable(meshName)) {
        qv::core::reportDataError(source, "mesh '" + meshName + "' is not in the game's data" + fallback);
        return Ogre::MeshPtr();
    }
    try {
        // The two trues are Ogre's vertex and index shadow-buffer flags; with static write-only
        // hardware buffers, the shadow copies are the readable geometry.
        return Ogre::MeshManager::getSingleton().load(
            meshName, Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME,
            Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true, true);
    } catch (const Ogre::Exception& e) {
        qv::core::reportDataError(source, "mesh '" + meshName + "' cannot be loaded (" + e.getDescription() + ")" +
                                              fallback);
    }
    return Ogre::MeshPtr();
}

btCollisionShape* meshShape(const TiXmlElement* root, bool convexHull, const std::string& source) {
    const std::string meshName = text(root, "meshName");
    Ogre::MeshPtr mesh = loadMesh(meshName, source);
    btCollisionShape* shape = nullptr;
    if (mesh) {
        CollisionMeshBuilder builder;
        builder.setOwnsBuffers(true);
        builder.addMesh(*mesh);
        // The triangle mesh form is the one freeShape hands back to CollisionMeshBuilder rather
        // than deleting.
        if (convexHull)
            shape = builder.createConvexHullShape();
        else
            shape = builder.createTriangleMeshShape();
        if (!shape)
            qv::core::reportDataError(source, "mesh '" + meshName + "' has no triangles; a sphere of radius 1 is used");
    }
    // Any failure on the way, from a missing MeshManager to a mesh without triangles, ends in a
    // sphere of radius 1.
    return shape ? shape : new btSphereShape(1.0f);
}

btCollisionShape* makeShape(const TiXmlElement* root, const std::string& source) {
    const std::string type = text(root, "shapeType");
    if (type == "box") {
        float x = number(root, "x", source), y = number(root, "y", source), z = number(root, "z", source);
        // One bad size resets all three: x 2, y 0, z 3 gives a unit cube, not a 2 by 1 by 3 box.
        if (!(x > 0.0f) || !(y > 0.0f) || !(z > 0.0f)) x = y = z = 1.0f;
        // Bullet's box takes half extents, so sizes 2, 4, 6 become (1, 2, 3).
        return new btBoxShape(btVector3(x / 2, y / 2, z / 2));
    }
    if (type == "capsule") {
        const float radius = positive(number(root, "radius", source));
        const float length = positive(number(root, "length", source));
        const std::string axis = text(root, "axis");
        if (axis == "x") return new btCapsuleShapeX(radius, length);
        if (axis == "z") return new btCapsuleShapeZ(radius, length);
        // Any other or missing axis gives Bullet's default capsule, which lies along y.
        return new btCapsuleShape(radius, length);
    }
    if (type == "convex hull") return meshShape(root, true, source);
    if (type == "ogre mesh") return meshShape(root, false, source);
    if (type == "sphere") return new btSphereShape(positive(number(root, "radius", source)));
    // An unknown or missing shapeType, as with a missing root, gives the unit sphere.
    return new btSphereShape(1.0f);
}

void readLimits(const TiXmlElement* root, AxisLimits& linear, AxisLimits& angular, const std::string& source) {
    auto translate = [&](const char* name, float& lower, float& upper) {
        const bool locked = qv::loader::readDescriptionSwitch(root, name, source);
        // A translation is either locked, (0, 0), or free, (1, 0); the description has no ranged
        // translation.
        lower = locked ? 0.0f : 1.0f;
        upper = 0.0f;
    };
    translate("translateX", linear.lowerX, linear.upperX);
    translate("translateY", linear.lowerY, linear.upperY);
    translate("translateZ", linear.lowerZ, linear.upperZ);
    auto rotate = [&](const char* name, const char* minName, const char* maxName, float& lower, float& upper) {
        const std::string mode = text(root, name);
        // The bounds are taken as written: with min and max both missing they read 0, so a
        // constrained axis becomes locked, and min 0.5 with max -0.5 leaves it free.
        if (mode == "constrained") {
            lower = number(root, minName, source);
            upper = number(root, maxName, source);
        } else if (mode == "locked") {
            lower = upper = 0.0f;
        } else {
            lower = 1.0f;
            upper = 0.0f;
        }
    };
    rotate("rotateX", "rotateXMin", "rotateXMax", angular.lowerX, angular.upperX);
    rotate("rotateY", "rotateYMin", "rotateYMax", angular.lowerY, angular.upperY);
    rotate("rotateZ", "rotateZMin", "rotateZMax", angular.lowerZ, angular.upperZ);
}

// The root element of the description, or null: every value then reads as
// the empty text, so the template keeps its defaults (a unit sphere in group
// 0), as a template must whatever its text. A text that is not XML, or
// another root, is the game data's mistake: a data error naming the file.
const TiXmlElement* rootOf(TiXmlDocument& document, const std::string& xml, const char* rootName,
                           const std::string& source) {
    qv::core::parseXml(document, xml, source);
    // A parse error stops here, before any root lookup, so every field then falls back to its
    // default through the null root.
    if (document.Error()) {
        qv::core::reportDataError(source, qv::core::xmlErrorText(document) + "; the template keeps its defaults");
        return nullptr;
    }
    const TiXmlElement* root = document.FirstChildElement(rootName);
    if (!root)
        qv::core::reportDataError(source, std::string("no <") + rootName + "> element; the template keeps its defaults");
    return root;
}

void parseCollisional(const TiXmlElement* root, CollisionalTemplate& model, InteractionsManager& manager,
                      const std::string& source) {
    const long long index = integer(root, "group");
    // Indices outside 0 to 15 use group 0, so group 20 and group -1 both land there.
    CollisionGroup* group = manager.getCollisionGroup(index < 0 || index > 15 ? 0 : int(index));
    model.group = group;
    model.friction = nonNegative(number(root, "friction", source));
    model.bounce = nonNegative(number(root, "bounce", source));
    // The shape is made last; parsePhysicalTemplate relies on it being set when it computes the
    // inertia.
    model.shape = makeShape(root, source);
}

}  // namespace

void parseCollisionalTemplate(const std::string& xml, CollisionalTemplate& model, InteractionsManager& manager,
                              const std::string& identifier, const std::string& source) {
    TiXmlDocument document;
    const TiXmlElement* root = rootOf(document, xml, "collisionalTemplate", source);
    parseCollisional(root, model, manager, source);
}

void parsePhysicalTemplate(const std::string& xml, PhysicalTemplate& model, InteractionsManager& manager,
                           const std::string& identifier, const std::string& source) {
    TiXmlDocument document;
    const TiXmlElement* root = rootOf(document, xml, "physicalTemplate", source);
    // PhysicalTemplate derives from CollisionalTemplate, so the shared fields come from the same
    // reader.
    parseCollisional(root, model, manager, source);
    model.mass = positive(number(root, "mass", source));
    model.linearDamping = nonNegative(number(root, "linearDamping", source));
    model.angularDamping = nonNegative(number(root, "angularDamping", source));
    // Reset first because calculateLocalInertia writes its result into this vector; the result
    // depends on the shape made above and the mass just read.
    model.localInertia.setValue(0, 0, 0);
    model.shape->calculateLocalInertia(model.mass, model.localInertia);
    model.constraints = qv::loader::readDescriptionSwitch(root, "constraints", source);
    // When the switch is off, every limit pair keeps its (1, 0) default and each axis stays free.
    if (model.constraints) readLimits(root, model.linearLimits, model.angularLimits, source);
}

void freeShape(btCollisionShape* shape) {
    if (!shape) return;
    // A triangle mesh is freed through the builder together with its arrays; every other shape was
    // made with new and is deleted directly.
    if (shape->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE)
        CollisionMeshBuilder::freeTriangleMeshShape(static_cast<btBvhTriangleMeshShape*>(shape));
    else
        delete shape;
}

}  // namespace qv::resource::physicsxml
