#include "Quivrance/Bindings/NodePlacement.h"

#include <cmath>
#include <limits>

namespace qv::bindings {

namespace {

bool within(const Ogre::Vector3& v, float bound) {
    return std::fabs(v.x) <= bound && std::fabs(v.y) <= bound && std::fabs(v.z) <= bound;  // false for NaN
}

// The node and every node below it, locally and in the world.
bool holdable(Ogre::Node* node) {
    if (!within(node->getPosition(), kMaxCoordinate) || !within(node->getScale(), kMaxScale) ||
        !isUsableOrientation(node->getOrientation()))
        return false;
    if (!within(node->_getDerivedPosition(), kMaxCoordinate) || !within(node->_getDerivedScale(), kMaxScale) ||
        !isUsableOrientation(node->_getDerivedOrientation()))
        return false;
    for (Ogre::Node* child : node->getChildren())
        if (!holdable(child)) return false;
    return true;
}

}  // namespace

bool isUsableOrientation(const Ogre::Quaternion& q) {
    // OGRE normalises in single precision: the norm must be a normal float.
    const float norm = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
    return std::isfinite(norm) && norm >= std::numeric_limits<float>::min();
}

NodePlacementCheck::NodePlacementCheck(lua_State* L, Ogre::Node* node)
    : mState(L), mNode(node), mPosition(node->getPosition()), mOrientation(node->getOrientation()),
      mScale(node->getScale()) {}

void NodePlacementCheck::check(int argument) const {
    if (holdable(mNode)) return;
    mNode->setPosition(mPosition);
    mNode->setOrientation(mOrientation);
    mNode->setScale(mScale);
    luaL_argerror(mState, argument, "position within 1e18 and scale within 1e12 expected");
}

}  // namespace qv::bindings
