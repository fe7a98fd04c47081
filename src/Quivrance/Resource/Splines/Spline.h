#pragma once
// A smooth curve through control points (OGRE's simple spline computes the
// tangents from the neighbouring points), used by scripts to move things
// along paths and to find where a position lies along one.

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Core/ResourceAlloc.h"
#include "Quivrance/Resource/ResourceTypeIds.h"

#include <OgreSimpleSpline.h>

#include <memory>
#include <vector>

namespace qv::resource {

class Spline : public qv::core::ReferenceCounted<Spline>, public ResourceAlloc {
public:
    static constexpr TypeId kTypeId = TypeIds::Spline;

    Spline();
    ~Spline() override;

    // Appends a control point; the length grows by its distance to the
    // previous point.
    void addPoint(const Ogre::Vector3& point);

    // The point at the global parameter t, clamped to [0, 1]. A spline
    // without control points answers the origin.
    Ogre::Vector3 interpolate(double t) const;
    Ogre::Vector3 getNearestPointOnSpline(const Ogre::Vector3& position) const;
    // The parameter whose interpolation is getNearestPointOnSpline's point;
    // 0 for a spline with fewer than two control points.
    double getNearestInterpolationParameter(const Ogre::Vector3& position) const;
    std::vector<Ogre::Vector3> controlPoints() const;
    std::size_t pointCount() const { return mCurve->getNumPoints(); }
    // The control polygon's length (not the curve's arc length).
    double length() const { return mLength; }

    static void registerLuaClass();

private:
    struct Nearest {
        Ogre::Vector3 point;
        std::size_t segment = 0;
        double local = 0.0;
    };
    Nearest nearest(const Ogre::Vector3& position) const;

    std::unique_ptr<Ogre::SimpleSpline> mCurve;
    double mLength = 0.0;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::Spline, "class qv::resource::Spline")
