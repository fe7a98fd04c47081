#pragma once
// Checks on the values scene and camera files hand to OGRE. OGRE asserts
// (ending the process) on NaN positions and scales and on bounding boxes
// turned inside out, as a far clip below the near one or a negative light
// range make, and a rotation of no length turns into NaN when OGRE
// normalises it; values beyond a float's range turn into infinities that poison
// every transform computed from them. Each check gives "" for a value OGRE
// can take, else the reason, for an error that names the file and element.

#include <OgreColourValue.h>
#include <OgreQuaternion.h>
#include <OgreVector.h>

#include <initializer_list>
#include <string>

namespace qv::loader {

// No coordinate, scale or distance of a scene comes near this; its square
// still fits a float.
constexpr double kMaxSceneMagnitude = 1e15;

// Below it a rotation is taken as one of no length: normalising it would
// divide by (nearly) nothing.
constexpr double kMinRotationSquaredLength = 1e-12;

// "(1, nan, 3)", as the checks below write values.
std::string componentsText(std::initializer_list<double> values);
// Every component a number within ±kMaxSceneMagnitude.
std::string componentsProblem(std::initializer_list<double> values);
std::string vectorProblem(const Ogre::Vector3& value);
// Its components as above, and a length.
std::string rotationProblem(const Ogre::Quaternion& value);
std::string colourProblem(const Ogre::ColourValue& value);
// A number within [low, high].
std::string realProblem(double value, double low, double high);
// A number within (0, high].
std::string positiveProblem(double value, double high = kMaxSceneMagnitude);

}  // namespace qv::loader
