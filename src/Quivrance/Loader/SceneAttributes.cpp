#include "Quivrance/Loader/SceneAttributes.h"

#include <algorithm>

#include <OgreMath.h>
#include <tinyxml.h>

#include <cctype>
#include <charconv>
#include <cstring>
#include <limits>

namespace qv::loader {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Steps over leading white space and one sign; true when the sign is minus.
bool skipSpaceAndSign(const char*& p) {
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    return negative;
}

// Required components of vectors, colours and rotations: an absent one reads
// as 0 instead of being looked at past its end.
double readRequired(const TiXmlElement* element, const char* name) {
    return readRealAttribute(element, name, 0.0);
}

}  // namespace

double parseLeadingReal(const char* text) {
    if (!text) return 0.0;
    const char* p = text;
    const bool negative = skipSpaceAndSign(p);
    // Only a plain decimal number is accepted: no hexadecimal, "inf" or "nan",
    // which a general-purpose parser would take.
    const char* start = p;
    const char* q = p;
    bool digits = false;
    while (isDigit(*q)) {
        ++q;
        digits = true;
    }
    if (*q == '.') {
        ++q;
        while (isDigit(*q)) {
            ++q;
            digits = true;
        }
    }
    if (!digits) return 0.0;
    if (*q == 'e' || *q == 'E') {
        const char* e = q + 1;
        if (*e == '+' || *e == '-') ++e;
        if (isDigit(*e)) {
            while (isDigit(*e)) ++e;
            q = e;
        }
    }
    double value = 0.0;
    auto [end, error] = std::from_chars(start, q, value, std::chars_format::general);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        // Too large keeps its sign at the largest magnitude; too small is 0.
        const char* exponent = std::strpbrk(start, "eE");
        bool tiny = exponent && exponent < q && exponent[1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::max();
    } else if (error != std::errc()) {
        return 0.0;
    }
    return negative ? -value : value;
}

long long parseLeadingInteger(const char* text) {
    if (!text) return 0;
    const char* p = text;
    const bool negative = skipSpaceAndSign(p);
    long long value = 0;
    while (isDigit(*p)) {
        // Saturate instead of overflowing on absurdly long numbers.
        if (value > (std::numeric_limits<long long>::max() - 9) / 10) break;
        value = value * 10 + (*p - '0');
        ++p;
    }
    return negative ? -value : value;
}

int parseLeadingInt(const char* text) {
    return static_cast<int>(std::clamp<long long>(parseLeadingInteger(text), std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
}

std::string readAttribute(const TiXmlElement* element, const std::string& name, const std::string& defaultText) {
    const char* text = element ? element->Attribute(name.c_str()) : nullptr;
    return text ? std::string(text) : defaultText;
}

double readRealAttribute(const TiXmlElement* element, const std::string& name, double defaultValue) {
    const char* text = element ? element->Attribute(name.c_str()) : nullptr;
    return text ? parseLeadingReal(text) : defaultValue;
}

bool readBoolAttribute(const TiXmlElement* element, const std::string& name, bool defaultValue) {
    const char* text = element ? element->Attribute(name.c_str()) : nullptr;
    return text ? std::strcmp(text, "true") == 0 : defaultValue;
}

Ogre::Vector3 readVector3(const TiXmlElement* element) {
    return Ogre::Vector3(Ogre::Real(readRequired(element, "x")), Ogre::Real(readRequired(element, "y")),
                         Ogre::Real(readRequired(element, "z")));
}

Ogre::Quaternion readQuaternion(const TiXmlElement* element) {
    Ogre::Quaternion q = Ogre::Quaternion::IDENTITY;
    if (!element) return q;
    if (element->Attribute("qx")) {
        q.x = Ogre::Real(readRequired(element, "qx"));
        q.y = Ogre::Real(readRequired(element, "qy"));
        q.z = Ogre::Real(readRequired(element, "qz"));
        q.w = Ogre::Real(readRequired(element, "qw"));
    } else if (element->Attribute("axisX")) {
        Ogre::Vector3 axis(Ogre::Real(readRequired(element, "axisX")), Ogre::Real(readRequired(element, "axisY")),
                           Ogre::Real(readRequired(element, "axisZ")));
        // In OGRE's current angle unit, which the engine leaves at degrees.
        Ogre::Radian angle = Ogre::Angle(Ogre::Real(readRequired(element, "angle")));
        q.FromAngleAxis(angle, axis);
    } else if (element->Attribute("angleX")) {
        // Three separate angles have no agreed order of axes: they are read
        // and the rotation stays the identity.
        (void)readRequired(element, "angleX");
        (void)readRequired(element, "angleY");
        (void)readRequired(element, "angleZ");
    }
    if (q.w == 0 && q.x == 0 && q.y == 0 && q.z == 0) q = Ogre::Quaternion::IDENTITY;
    return q;
}

Ogre::ColourValue readColour(const TiXmlElement* element) {
    return Ogre::ColourValue(float(readRequired(element, "r")), float(readRequired(element, "g")),
                             float(readRequired(element, "b")), float(readRealAttribute(element, "a", 1.0)));
}

}  // namespace qv::loader
