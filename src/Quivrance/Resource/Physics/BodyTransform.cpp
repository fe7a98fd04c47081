/*
 * Reads and writes a Bullet body's world transform, split into origin p and rotation q. The
 * "InWorld" forms take vectors and axes in world space. The other forms take them in the body's
 * own axes, turning them by q before use or by q's inverse after reading. Each write changes only
 * the part of the transform it names.
 */
#include "Quivrance/Resource/Physics/BodyTransform.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <OGRE/OgreQuaternion.h>
#include <OGRE/OgreVector.h>

namespace qv::resource::bodytransform {

namespace {
const btVector3& origin(const btRigidBody& body) { return body.getWorldTransform().getOrigin(); }
btQuaternion orientation(const btRigidBody& body) { return body.getWorldTransform().getRotation(); }
void setOrigin(btRigidBody& body, const btVector3& p) { body.getWorldTransform().setOrigin(p); }
void setRotation(btRigidBody& body, const btQuaternion& q) { body.getWorldTransform().setRotation(q); }
}  // namespace

btVector3 normalisedAxis(const btVector3& axis) {
    // A near-zero axis is returned as it is, so a zero axis stays zero and is never divided by its
    // length.
    return axis.length2() > 1e-8f ? axis.normalized() : axis;
}

btQuaternion rotation(const btVector3& axis, float angle) {
    btQuaternion q(normalisedAxis(axis), angle);
    // A quaternion whose squared length is not positive, including NaN, which fails the
    // comparison, falls back to identity, so no turn is applied.
    return q.length2() > 0 ? q.normalized() : btQuaternion::getIdentity();
}

// Undoes the turn, so the result is the origin in the body's own axes and setTranslation gives it
// back.
btVector3 getTranslation(const btRigidBody& body) { return quatRotate(orientation(body).inverse(), origin(body)); }
btVector3 getTranslationInWorld(const btRigidBody& body) { return origin(body); }
void setTranslation(btRigidBody& body, const btVector3& v) { setOrigin(body, quatRotate(orientation(body), v)); }
void setTranslationInWorld(btRigidBody& body, const btVector3& v) { setOrigin(body, v); }
void translate(btRigidBody& body, const btVector3& v) { setOrigin(body, origin(body) + quatRotate(orientation(body), v)); }
void translateInWorld(btRigidBody& body, const btVector3& v) { setOrigin(body, origin(body) + v); }
btVector3 getRotationAxisInWorld(const btRigidBody& body) { return orientation(body).getAxis(); }
float getRotationAngleInWorld(const btRigidBody& body) { return orientation(body).getAngle(); }
void setRotationInWorld(btRigidBody& body, const btVector3& axis, float angle) { setRotation(body, rotation(axis, angle)); }
void rotate(btRigidBody& body, const btVector3& axis, float angle) {
    // Multiplying on the right applies the turn in the body's frame. Multiplying on the left, as
    // in rotateInWorld, applies it in the world's frame.
    setRotation(body, orientation(body) * rotation(axis, angle));
}
void rotateInWorld(btRigidBody& body, const btVector3& axis, float angle) {
    setRotation(body, rotation(axis, angle) * orientation(body));
}
btQuaternion getOrientation(const btRigidBody& body) { return orientation(body); }
void setOrientation(btRigidBody& body, const btQuaternion& q) { setRotation(body, q); }

void setDirectionWithUp(btRigidBody& body, const btVector3& d, const btVector3& u) {
    // The basis columns are x = d×u, y = (d×u)×d and z = -d. For example, d = (0,0,-1) and u =
    // (0,1,0) give x = (1,0,0), y = (0,1,0) and z = (0,0,1), which is the identity basis.
    const btVector3 x = normalisedAxis(d.cross(u));
    const btVector3 y = normalisedAxis(d.cross(u).cross(d));
    const btVector3 z = normalisedAxis(-d);
    const btMatrix3x3 basis(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
    body.getWorldTransform().setBasis(basis);
}

void aimAxis(btRigidBody& body, int axis, const btVector3& direction) {
    btVector3 d = direction;
    const float length2 = d.length2();
    // Normalisation is skipped for a zero vector and for one already of unit length.
    if (length2 != 0.0f && length2 != 1.0f) d = normalisedAxis(d);
    // A column of the basis is that body axis expressed in world space.
    const btVector3 current = body.getWorldTransform().getBasis().getColumn(axis);
    const Ogre::Quaternion arc = Ogre::Vector3(current.x(), current.y(), current.z())
                                     .getRotationTo(Ogre::Vector3(d.x(), d.y(), d.z()));
    Ogre::Radian angle;
    Ogre::Vector3 arcAxis;
    arc.ToAngleAxis(angle, arcAxis);
    // Applied about the world axes, so the chosen axis really ends along d
    // whatever the body's current turn.
    rotateInWorld(body, btVector3(arcAxis.x, arcAxis.y, arcAxis.z), angle.valueRadians());
}

}  // namespace qv::resource::bodytransform
