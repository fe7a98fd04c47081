#pragma once
#include <cstdint>

#include <LinearMath/btVector3.h>

#include "Quivrance/Resource/Physics/CollisionGroup.h"

class btCollisionShape;

namespace qv::resource {

// The collision side of an object: its group, friction, bounce and shape.
// The shape is shared by every object made from the template and counted in
// the interactions manager's shape use counts.
struct CollisionalTemplate {
    CollisionGroup* group = nullptr;
    std::uint32_t physicalKind = 0;
    btCollisionShape* shape = nullptr;
    float friction = 0.0f;
    float bounce = 0.0f;
};

// Limit pairs follow the six-degree-of-freedom convention: lower == upper
// locks the axis, lower < upper limits it, lower > upper leaves it free.
struct AxisLimits {
    float lowerX = 1.0f, upperX = 0.0f;
    float lowerY = 1.0f, upperY = 0.0f;
    float lowerZ = 1.0f, upperZ = 0.0f;
};

// A collisional template plus the dynamic side of a physical object.
struct PhysicalTemplate : CollisionalTemplate {
    PhysicalTemplate() { physicalKind = 1; }
    float mass = 1.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    btVector3 localInertia{0, 0, 0};
    bool constraints = false;
    AxisLimits linearLimits;
    AxisLimits angularLimits;
};

}  // namespace qv::resource
