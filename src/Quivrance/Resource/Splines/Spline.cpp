#include "Quivrance/Resource/Splines/Spline.h"

#include <algorithm>
#include <cmath>

namespace qv::resource {

namespace {

double distance(const Ogre::Vector3& a, const Ogre::Vector3& b) {
    double dx = double(a.x) - double(b.x), dy = double(a.y) - double(b.y), dz = double(a.z) - double(b.z);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The sampling step of the nearest-point search: single-precision 0.1,
// accumulated in double precision.
const double kStep = double(0.1f);

}  // namespace

Spline::Spline() : mCurve(new Ogre::SimpleSpline()) {}
Spline::~Spline() = default;

void Spline::addPoint(const Ogre::Vector3& point) {
    unsigned short count = mCurve->getNumPoints();
    if (count > 0) mLength += distance(mCurve->getPoint(count - 1), point);
    mCurve->addPoint(point);
}

std::vector<Ogre::Vector3> Spline::controlPoints() const {
    std::vector<Ogre::Vector3> points;
    for (unsigned short i = 0; i < mCurve->getNumPoints(); ++i) points.push_back(mCurve->getPoint(i));
    return points;
}

Ogre::Vector3 Spline::interpolate(double t) const {
    // OGRE's global interpolation divides by the point count minus one.
    if (mCurve->getNumPoints() == 0) return Ogre::Vector3::ZERO;
    t = std::clamp(t, 0.0, 1.0);
    return mCurve->interpolate(Ogre::Real(t));
}

Spline::Nearest Spline::nearest(const Ogre::Vector3& position) const {
    Nearest result;
    std::size_t n = mCurve->getNumPoints();
    if (n == 0) return result;

    std::size_t k = 0;
    double best = distance(position, mCurve->getPoint(0));
    for (std::size_t i = 0; i < n; ++i) {
        double d = distance(position, mCurve->getPoint(i));
        if (d < best) {
            best = d;
            k = i;
        }
    }
    result.point = mCurve->getPoint(k);
    result.segment = k;
    result.local = 0.0;

    // Forward along the segment that starts at k.
    double s = 0.0;
    do {
        double next = s + kStep;
        Ogre::Vector3 q = mCurve->interpolate(unsigned(k), Ogre::Real(next));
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
            Ogre::Vector3 q = mCurve->interpolate(unsigned(k - 1), Ogre::Real(1.0 - next));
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
    if (mCurve->getNumPoints() == 0) return Ogre::Vector3::ZERO;
    return nearest(position).point;
}

double Spline::getNearestInterpolationParameter(const Ogre::Vector3& position) const {
    std::size_t n = mCurve->getNumPoints();
    if (n < 2) return 0.0;
    Nearest found = nearest(position);
    return (double(found.segment) + found.local) / double(n - 1);
}

}  // namespace qv::resource
