/*
 * Wraps OGRE's simple spline, keeping its own copy of the points and the control polygon's length.
 * Tangents are recomputed in curve() only after addPoint has marked them stale. interpolate and
 * the nearest-point search both read through curve(). nearest finds the closest control point,
 * then samples in kStep steps along the segment after it and the one before it while the distance
 * keeps shrinking. The global parameter is then derived from the segment and local parameter
 * found.
 */
#include "Quivrance/Resource/Splines/Spline.h"

#include <algorithm>
#include <cmath>

namespace qv::resource {

namespace {

// Computed in double so large coordinates lose less precision than with OGRE's float arithmetic.
double distance(const Ogre::Vector3& a, const Ogre::Vector3& b) {
    double dx = double(a.x) - double(b.x), dy = double(a.y) - double(b.y), dz = double(a.z) - double(b.z);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The sampling step of the nearest-point search: single-precision 0.1,
// accumulated in double precision.
const double kStep = double(0.1f);

}  // namespace

// Automatic calculation is off so addPoint does not recompute every tangent each time.
Spline::Spline() : mCurve(new Ogre::SimpleSpline()) { mCurve->setAutoCalculate(false); }
Spline::~Spline() = default;

void Spline::addPoint(const Ogre::Vector3& point) {
    if (!mPoints.empty()) mLength += distance(mPoints.back(), point);
    mPoints.push_back(point);
    mCurve->addPoint(point);
    mTangentsStale = true;
}

// A const method that updates the mutable stale flag and counter.
const Ogre::SimpleSpline& Spline::curve() const {
    if (mTangentsStale) {
        mCurve->recalcTangents();
        mTangentsStale = false;
        ++mTangentComputations;
    }
    return *mCurve;
}

Ogre::Vector3 Spline::interpolate(double t) const {
    // OGRE's global interpolation divides by the point count minus one.
    if (mPoints.empty()) return Ogre::Vector3::ZERO;
    t = std::clamp(t, 0.0, 1.0);
    return curve().interpolate(Ogre::Real(t));
}

Spline::Nearest Spline::nearest(const Ogre::Vector3& position) const {
    Nearest result;
    std::size_t n = mPoints.size();
    if (n == 0) return result;
    const Ogre::SimpleSpline& spline = curve();

    std::size_t k = 0;
    double best = distance(position, mPoints[0]);
    for (std::size_t i = 0; i < n; ++i) {
        double d = distance(position, mPoints[i]);
        // The strict comparison keeps the earliest of equally close control points.
        if (d < best) {
            best = d;
            k = i;
        }
    }
    result.point = mPoints[k];
    result.segment = k;
    result.local = 0.0;

    // Forward along the segment that starts at k.
    double s = 0.0;
    // Each walk stops at the first sample that is not closer, so it follows only the first dip of
    // the distance from the control point. The do-while takes at least one sample.
    do {
        double next = s + kStep;
        Ogre::Vector3 q = spline.interpolate(unsigned(k), Ogre::Real(next));
        double d = distance(position, q);
        if (!(d < best)) break;
        best = d;
        result = Nearest{q, k, next};
        s = next;
    } while (s < 1.0);

    // Backward along the segment that ends at k.
    if (k > 0) {
        s = 0.0;
        do {
            double next = s + kStep;
            // Samples segment k - 1 from its end towards its start, so its local parameter is 1 -
            // next.
            Ogre::Vector3 q = spline.interpolate(unsigned(k - 1), Ogre::Real(1.0 - next));
            double d = distance(position, q);
            if (!(d < best)) break;
            best = d;
            result = Nearest{q, k - 1, 1.0 - next};
            s = next;
        } while (s < 1.0);
    }
    return result;
}

Ogre::Vector3 Spline::getNearestPointOnSpline(const Ogre::Vector3& position) const {
    if (mPoints.empty()) return Ogre::Vector3::ZERO;
    return nearest(position).point;
}

double Spline::getNearestInterpolationParameter(const Ogre::Vector3& position) const {
    std::size_t n = mPoints.size();
    if (n < 2) return 0.0;
    Nearest found = nearest(position);
    // Example: 5 points, nearest on segment 2 at local 0.3, gives (2 + 0.3) / 4 = 0.575.
    return (double(found.segment) + found.local) / double(n - 1);
}

}  // namespace qv::resource
