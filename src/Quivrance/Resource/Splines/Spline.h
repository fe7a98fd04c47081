#pragma once
// A smooth curve through control points (OGRE's simple spline computes the
// tangents from the neighbouring points), used by scripts to move things
// along paths and to find where a position lies along one.
//
// OGRE recomputes every tangent at each point added unless told otherwise,
// which makes reading a spline quadratic in its points; here the tangents
// are computed once, when the curve is first used after points were added.
// The points are kept here as well: OGRE counts and indexes them with 16
// bits, so a spline of more than 65535 points would lose some.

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
    // previous point. Constant time: the tangents wait for the next use.
    void addPoint(const Ogre::Vector3& point);

    // The point at the global parameter t, clamped to [0, 1]. A spline
    // without control points answers the origin.
    Ogre::Vector3 interpolate(double t) const;
    Ogre::Vector3 getNearestPointOnSpline(const Ogre::Vector3& position) const;
    // The parameter whose interpolation is getNearestPointOnSpline's point;
    // 0 for a spline with fewer than two control points.
    double getNearestInterpolationParameter(const Ogre::Vector3& position) const;
    const std::vector<Ogre::Vector3>& controlPoints() const { return mPoints; }
    std::size_t pointCount() const { return mPoints.size(); }
    // The control polygon's length (not the curve's arc length).
    double length() const { return mLength; }
    // How often the tangents were computed (each time over every point).
    std::size_t tangentComputations() const { return mTangentComputations; }

    static void registerLuaClass();

private:
    struct Nearest {
        Ogre::Vector3 point;
        std::size_t segment = 0;
        double local = 0.0;
    };
    Nearest nearest(const Ogre::Vector3& position) const;
    // OGRE's curve with its tangents up to date.
    const Ogre::SimpleSpline& curve() const;

    std::vector<Ogre::Vector3> mPoints;
    std::unique_ptr<Ogre::SimpleSpline> mCurve;
    mutable bool mTangentsStale = false;
    mutable std::size_t mTangentComputations = 0;
    double mLength = 0.0;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::Spline, "class qv::resource::Spline")
