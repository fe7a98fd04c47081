// Builds a spline point by point as its description is read: the engine's
// spline (tangents computed once, at first use) against OGRE's simple spline
// left to recompute every tangent at each point added, both used once after.
#include "bench/common/PairedRuns.h"

#include "Quivrance/Resource/Splines/Spline.h"

#include <OgreSimpleSpline.h>

#include <cstdio>
#include <string>

namespace {

Ogre::Vector3 pointAt(int i) { return Ogre::Vector3(float(i), float(i % 7), float(i % 3)); }

}  // namespace

int main(int argc, char** argv) {
    qvbench::PairedRuns runs(argc, argv, "spline read point by point against OGRE's curve recomputed at each point");
    float sink = 0;
    for (int count : {1000, 5000}) {
        auto ours = [&] {
            qv::core::Handle<qv::resource::Spline> spline(new qv::resource::Spline());
            for (int i = 0; i < count; ++i) spline->addPoint(pointAt(i));
            sink += spline->interpolate(0.5).x;
        };
        auto reference = [&] {
            Ogre::SimpleSpline spline;
            for (int i = 0; i < count; ++i) spline.addPoint(pointAt(i));
            sink += spline.interpolate(0.5f).x;
        };
        runs.compare(std::to_string(count) + " points", ours, reference);
    }
    runs.note("the reference grows with the square of the points, the engine's spline with their number");
    // Keeps the curves from being optimised away.
    if (sink < 0) std::printf("%g\n", double(sink));
    return 0;
}
