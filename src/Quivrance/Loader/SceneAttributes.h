#pragma once
// Value syntax shared by .scene and animated-camera files: numbers, flags,
// vectors, rotations and colours read from the attributes of one element.
// The readers never throw and never log; an absent optional attribute gives
// its default and an unreadable number gives 0.

#include <OgreColourValue.h>
#include <OgreQuaternion.h>
#include <OgreVector.h>

#include <string>

class TiXmlElement;

namespace qv::loader {

// The attribute's text, or the default text when the attribute is absent.
std::string readAttribute(const TiXmlElement* element, const std::string& name, const std::string& defaultText);

// Absent: the default. Present: the longest leading decimal number of the
// text (after leading white space), or 0 when there is none ("12.5m" is 12.5).
double readRealAttribute(const TiXmlElement* element, const std::string& name, double defaultValue);

// Absent: the default. Present: true only for the exact text "true".
bool readBoolAttribute(const TiXmlElement* element, const std::string& name, bool defaultValue);

// From "x", "y", "z". A missing component reads as 0.
Ogre::Vector3 readVector3(const TiXmlElement* element);

// First form present wins: "qx"/"qy"/"qz"/"qw"; "axisX"/"axisY"/"axisZ" with
// "angle" (degrees); "angleX"/"angleY"/"angleZ" (read, gives the identity).
// An all-zero result becomes the identity.
Ogre::Quaternion readQuaternion(const TiXmlElement* element);

// From "r", "g", "b" and the optional "a" (default 1); values stay as read.
Ogre::ColourValue readColour(const TiXmlElement* element);

// The number parser behind readRealAttribute, for other integer/real texts.
double parseLeadingReal(const char* text);
// Leading decimal integer (after white space, optional sign); 0 when none.
long long parseLeadingInteger(const char* text);
// The same held to an int's range (where atoi's result would be undefined).
int parseLeadingInt(const char* text);

}  // namespace qv::loader
