/*
 * Formats values with %g and checks them against the SceneValues.h limits. Each check returns ""
 * for a usable value, or a reason that quotes the value.
 */
#include "Quivrance/Loader/SceneValues.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace qv::loader {

namespace {

std::string numberText(double value) {
    char text[32];
    // %g keeps the text short and prints NaN and infinities as words, and 32 bytes hold anything
    // it prints for a double.
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

std::string componentsText(std::initializer_list<double> values) {
    std::string text = "(";
    // The separator starts only after the opening parenthesis, so {1, nan, 3} gives "(1, nan, 3)".
    for (double value : values) text += (text.size() > 1 ? ", " : "") + numberText(value);
    return text + ")";
}

std::string componentsProblem(std::initializer_list<double> values) {
    for (double value : values) {
        if (std::isnan(value)) return componentsText(values) + " is not a number";
        // Infinities fail this test, and the NaN test before it gives NaN its own wording.
        if (!(std::fabs(value) <= kMaxSceneMagnitude))
            return componentsText(values) + " is beyond ±" + numberText(kMaxSceneMagnitude);
    }
    return "";
}

std::string vectorProblem(const Ogre::Vector3& value) { return componentsProblem({value.x, value.y, value.z}); }

std::string rotationProblem(const Ogre::Quaternion& value) {
    const std::string problem = componentsProblem({value.w, value.x, value.y, value.z});
    if (!problem.empty()) return problem;
    // OGRE normalises a rotation it is given, and one of no length turns into NaN.
    const double squaredLength = double(value.w) * value.w + double(value.x) * value.x +
                                 double(value.y) * value.y + double(value.z) * value.z;
    // For example, all four components at 1e-7 give 4e-28, which is below 1e-12 and so refused.
    if (squaredLength < kMinRotationSquaredLength)
        return componentsText({value.w, value.x, value.y, value.z}) + " has no length";
    return "";
}

std::string colourProblem(const Ogre::ColourValue& value) {
    return componentsProblem({value.r, value.g, value.b, value.a});
}

std::string realProblem(double value, double low, double high) {
    // NaN fails both comparisons, so it is refused with the range quoted.
    if (value >= low && value <= high) return "";
    return numberText(value) + " is not within " + numberText(low) + " to " + numberText(high);
}

std::string positiveProblem(double value, double high) {
    if (value > 0 && value <= high) return "";
    return numberText(value) + " is not above 0 and within " + numberText(high);
}

}  // namespace qv::loader
