#pragma once
// The transform operations that collision objects, physical objects and
// physical controllers share: they read and write a body's world transform
// (position p and orientation q). Angles are radians; a given axis is
// normalised first when its squared length exceeds 1e-8.
#include <LinearMath/btQuaternion.h>
#include <LinearMath/btVector3.h>

class btRigidBody;

namespace qv::resource::bodytransform {

btVector3 normalisedAxis(const btVector3& axis);
// The rotation of angle about the axis, normalised.
btQuaternion rotation(const btVector3& axis, float angle);

// p expressed in the body's own axes.
btVector3 getTranslation(const btRigidBody& body);
btVector3 getTranslationInWorld(const btRigidBody& body);
void setTranslation(btRigidBody& body, const btVector3& v);
void setTranslationInWorld(btRigidBody& body, const btVector3& v);
void translate(btRigidBody& body, const btVector3& v);
void translateInWorld(btRigidBody& body, const btVector3& v);
btVector3 getRotationAxisInWorld(const btRigidBody& body);
float getRotationAngleInWorld(const btRigidBody& body);
void setRotationInWorld(btRigidBody& body, const btVector3& axis, float angle);
// A turn about the body's own axis.
void rotate(btRigidBody& body, const btVector3& axis, float angle);
// A turn about the world axis.
void rotateInWorld(btRigidBody& body, const btVector3& axis, float angle);
btQuaternion getOrientation(const btRigidBody& body);
void setOrientation(btRigidBody& body, const btQuaternion& q);
// The body's minus-z axis along d, its y axis u made perpendicular to d.
void setDirectionWithUp(btRigidBody& body, const btVector3& d, const btVector3& u);
// Turns the body (about world axes) by the shortest arc that brings its own
// axis (0 x, 1 y, 2 z) onto the direction.
void aimAxis(btRigidBody& body, int axis, const btVector3& direction);

}  // namespace qv::resource::bodytransform
