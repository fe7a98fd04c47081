/*
 * Writes a camera flight as XML: 17 keyframes spread evenly over the given seconds. Each key has
 * an eye position on a circle of radius 13 around (0, 1, 0), and the rotation from lookingAt that
 * aims the camera at that point.
 */
#include "tools/DemoMedia/DemoCutSceneCamera.h"

#include <OgreQuaternion.h>
#include <OgreVector.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qv::tools {

namespace {

// The orientation of a camera node at `eye` whose view (-Z) looks at target.
Ogre::Quaternion lookingAt(const Ogre::Vector3& eye, const Ogre::Vector3& target) {
    // back points from the target to the eye. right = Y × back and up = back × right complete a
    // frame whose Z axis is back, so the camera's −Z faces the target.
    const Ogre::Vector3 back = (eye - target).normalisedCopy();
    const Ogre::Vector3 right = Ogre::Vector3::UNIT_Y.crossProduct(back).normalisedCopy();
    const Ogre::Vector3 up = back.crossProduct(right);
    return Ogre::Quaternion(right, up, back);
}

}  // namespace

void writeDemoCutSceneCamera(const std::string& path, double seconds) {
    const Ogre::Vector3 centre(0, 1, 0);
    std::ostringstream keys;
    const int steps = 16;
    // i runs from 0 to 16 inclusive, so the last key falls at exactly `seconds` and, after a full
    // turn, repeats the first key's position.
    for (int i = 0; i <= steps; ++i) {
        const double t = seconds * i / steps;
        // Starts behind the player's side, rises and sinks once on the way.
        const double angle = 2 * M_PI * i / steps;
        // The height is 4 at both ends and rises to 7 halfway. For example, at i = 8 the eye is at
        // (0, 7, −13) and t is half of seconds.
        const double height = 4 + 3 * std::sin(M_PI * i / steps);
        const Ogre::Vector3 eye(Ogre::Real(13 * std::sin(angle)), Ogre::Real(height), Ogre::Real(13 * std::cos(angle)));
        const Ogre::Quaternion q = lookingAt(eye, centre);
        keys << "      <keyframe time='" << t << "'><translation x='" << eye.x << "' y='" << eye.y << "' z='" << eye.z
             << "'/><rotation qw='" << q.w << "' qx='" << q.x << "' qy='" << q.y << "' qz='" << q.z
             << "'/></keyframe>\n";
    }
    std::ofstream out(path);
    out << "<cameraFile name='demoCut'>\n"
           "  <camera fov='0.9' aspectRatio='1.3333'><clipping near='0.1' far='200'/></camera>\n"
           "  <animations>\n"
           "    <animation name='fly' length='" << seconds
        << "' enable='true' loop='false' interpolationMode='spline' rotationInterpolationMode='spherical'>\n"
        << keys.str() << "    </animation>\n  </animations>\n</cameraFile>\n";
    // Checked once after all the output, so a failed open also throws.
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace qv::tools
