/*
 * Checks the scene loader's attribute readers against one-element XML snippets parsed with
 * TinyXML. Each case parses its text into an Element, reads one attribute and compares the result
 * with the expected value. The cases cover reals, booleans, text, vectors, colours, rotations and
 * leading integers, including absent, empty and malformed text. Tables of cases run in loops, and
 * each failure message names the XML that produced it.
 */
#include "Quivrance/Loader/SceneAttributes.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cmath>
#include <string>

using namespace qv::loader;

namespace {

// One element parsed from its XML text, kept alive for the test.
struct Element {
    // The element pointer points into the owned document, so it is valid only while this Element
    // lives.
    explicit Element(const std::string& xml) {
        document.Parse(xml.c_str());
        element = document.RootElement();
    }
    TiXmlDocument document;
    TiXmlElement* element = nullptr;
};

struct RealCase {
    const char* xml;
    double expected;
};

// The default is returned only when the attribute is missing. Present but unreadable text,
// including the empty string, reads 0. For '2e' the exponent has no digits, so the number stops
// after the 2.
TEST(SceneAttributes, RealsTakeTheLeadingDecimalNumberOrTheDefault) {
    const RealCase cases[] = {
        {"<e/>", 42},                  // absent: the default
        {"<e v='12.5m'/>", 12.5},       // trailing text ignored
        {"<e v='abc'/>", 0},            // unreadable: 0, not the default
        {"<e v=''/>", 0},
        {"<e v='  -3'/>", -3},          // leading blanks skipped
        {"<e v='+.5'/>", 0.5},
        {"<e v='1e2'/>", 100},
        {"<e v='2e'/>", 2},             // an exponent without digits is not part of it
        {"<e v='-1.5E-1x'/>", -0.15},
        {"<e v='0x1A'/>", 0},           // no hexadecimal
        {"<e v='inf'/>", 0},
        {"<e v='nan'/>", 0},
        {"<e v='.'/>", 0},
    };
    for (const RealCase& c : cases) {
        Element e(c.xml);
        // A default of 42 is one no case expects from text, so it separates an absent attribute
        // from one that reads as 0.
        EXPECT_DOUBLE_EQ(readRealAttribute(e.element, "v", 42), c.expected) << c.xml;
    }
}

TEST(SceneAttributes, OnlyTheExactTextTrueIsTrue) {
    const std::pair<const char*, bool> cases[] = {
        {"<e v='true'/>", true}, {"<e v='True'/>", false}, {"<e v='TRUE'/>", false},
        {"<e v='1'/>", false},   {"<e v='yes'/>", false},  {"<e v=' true'/>", false},
    };
    for (const auto& c : cases) {
        Element e(c.first);
        // Passing the opposite of the expected value as the default means every case shows a value
        // that was actually read. For 'True' the default is true, so getting false shows the text
        // was read and rejected.
        EXPECT_EQ(readBoolAttribute(e.element, "v", !c.second), c.second) << c.first;
    }
    // With the attribute absent, either default comes back unchanged.
    Element absent("<e/>");
    EXPECT_TRUE(readBoolAttribute(absent.element, "v", true));
    EXPECT_FALSE(readBoolAttribute(absent.element, "v", false));
}

// Only a missing attribute takes the default; an empty one stays empty.
TEST(SceneAttributes, TextAttributesFallBackToTheDefaultOnlyWhenAbsent) {
    Element e("<e empty='' name='n'/>");
    EXPECT_EQ(readAttribute(e.element, "name", "d"), "n");
    EXPECT_EQ(readAttribute(e.element, "empty", "d"), "");
    EXPECT_EQ(readAttribute(e.element, "missing", "d"), "d");
}

TEST(SceneAttributes, VectorsAndColours) {
    // The temporary Element lives until the end of the full expression, so its element pointer is
    // still valid while readVector3 runs.
    EXPECT_EQ(readVector3(Element("<v x='1' y='2' z='3'/>").element), Ogre::Vector3(1, 2, 3));
    EXPECT_EQ(readVector3(Element("<v x='1e2' y='-0.5' z='7abc'/>").element), Ogre::Vector3(100, -0.5, 7));
    // A missing required component reads as 0 rather than anything past it.
    EXPECT_EQ(readVector3(Element("<v x='4' z='5'/>").element), Ogre::Vector3(4, 0, 5));

    EXPECT_EQ(readColour(Element("<c r='1' g='0.5' b='0'/>").element), Ogre::ColourValue(1, 0.5f, 0, 1));
    // Components are not clamped: 2 and -1 pass through. When alpha is absent it reads as 1, as
    // the case above shows.
    EXPECT_EQ(readColour(Element("<c r='2' g='-1' b='0.25' a='0.5'/>").element), Ogre::ColourValue(2, -1, 0.25f, 0.5f));
}

struct RotationCase {
    const char* xml;
    Ogre::Quaternion expected;  // w, x, y, z
};

// The quaternion components come first, then axis and angle; angleX/Y/Z alone give identity. For
// axis (0,1,0) at 90 degrees, w = cos 45 = h and y = sin 45 = h. For axis (0,0,2) at 180, w = cos
// 90 = 0 and z = sin 90 × 2 = 2.
TEST(SceneAttributes, RotationFormsInOrderOfPrecedence) {
    // sqrt(0.5) is both the sine and the cosine of 45 degrees, the half angle of the 90-degree
    // cases.
    const float h = std::sqrt(0.5f);
    const RotationCase cases[] = {
        {"<r qx='0' qy='0' qz='0' qw='0'/>", Ogre::Quaternion::IDENTITY},   // all zero: identity
        {"<r qx='0' qy='0' qz='0' qw='2'/>", Ogre::Quaternion(2, 0, 0, 0)}, // not normalised
        {"<r qx='0.1' qy='0.2' qz='0.3' qw='0.4'/>", Ogre::Quaternion(0.4f, 0.1f, 0.2f, 0.3f)},
        {"<r axisX='0' axisY='1' axisZ='0' angle='90'/>", Ogre::Quaternion(h, 0, h, 0)},
        // The q-form wins over the axis form.
        {"<r qx='1' qy='0' qz='0' qw='0' axisX='0' axisY='1' axisZ='0' angle='90'/>", Ogre::Quaternion(0, 1, 0, 0)},
        // Unnormalised axis: sine of the half angle times the axis as given.
        {"<r axisX='0' axisY='0' axisZ='2' angle='180'/>", Ogre::Quaternion(0, 0, 0, 2)},
        {"<r angleX='10' angleY='20' angleZ='30'/>", Ogre::Quaternion::IDENTITY},
        {"<r/>", Ogre::Quaternion::IDENTITY},
        {"<r axisX='0' axisY='0' axisZ='0' angle='0'/>", Ogre::Quaternion::IDENTITY},
    };
    for (const RotationCase& c : cases) {
        // The quaternion is returned by value, so it stays usable after the temporary Element is
        // destroyed.
        Ogre::Quaternion q = readQuaternion(Element(c.xml).element);
        // Each component is compared within a tolerance because the trigonometric results are not
        // exact.
        EXPECT_NEAR(q.w, c.expected.w, 1e-5) << c.xml;
        EXPECT_NEAR(q.x, c.expected.x, 1e-5) << c.xml;
        EXPECT_NEAR(q.y, c.expected.y, 1e-5) << c.xml;
        EXPECT_NEAR(q.z, c.expected.z, 1e-5) << c.xml;
    }
}

TEST(SceneAttributes, IntegersForLightGroups) {
    EXPECT_EQ(parseLeadingInteger("6"), 6);
    EXPECT_EQ(parseLeadingInteger(" 12abc"), 12);
    EXPECT_EQ(parseLeadingInteger("x"), 0);
    EXPECT_EQ(parseLeadingInteger("-3"), -3);
    // A null text reads as 0, like text with no digits.
    EXPECT_EQ(parseLeadingInteger(nullptr), 0);
}

}  // namespace
