/*
 * Plain structs that hold OGRE's vector, quaternion, box, angle and matrix values in doubles. Each
 * is built from its OGRE counterpart by an explicit constructor, and the vector, quaternion and
 * box convert back with toOgre, which narrows every component to Ogre::Real. LuaAxisAlignedBox
 * keeps an extent beside its corners, and its corners matter only when that extent is finite.
 * Every operator== compares components exactly, with no tolerance.
 */
#pragma once
// The storage of OGRE's mathematical values as scripts see them. Scripts work
// in double precision while OGRE works in float, so each value keeps its own
// doubles and converts at the boundary (ColourValue stays in float, as OGRE).

#include <OgreAxisAlignedBox.h>
#include <OgreColourValue.h>
#include <OgreMatrix3.h>
#include <OgreQuaternion.h>
#include <OgreVector.h>

namespace qv::bindings {

struct LuaVector3 {
    double x = 0, y = 0, z = 0;

    LuaVector3() = default;
    LuaVector3(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
    explicit LuaVector3(const Ogre::Vector3& v) : x(v.x), y(v.y), z(v.z) {}
    // Narrowing can turn a large finite double into an infinite float, so values bound for OGRE go
    // through the checked readers in LuaValues.cpp, which test the doubles before calling this.
    Ogre::Vector3 toOgre() const { return Ogre::Vector3(Ogre::Real(x), Ogre::Real(y), Ogre::Real(z)); }

    double dot(const LuaVector3& o) const { return x * o.x + y * o.y + z * o.z; }
    double squaredLength() const { return dot(*this); }
    LuaVector3 cross(const LuaVector3& o) const {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    LuaVector3 operator+(const LuaVector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    LuaVector3 operator-(const LuaVector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    LuaVector3 operator*(double s) const { return {x * s, y * s, z * s}; }
    bool operator==(const LuaVector3& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct LuaQuaternion {
    // The defaults are the identity rotation (w = 1), so a quaternion built without arguments is a
    // usable orientation and not the zero quaternion.
    double w = 1, x = 0, y = 0, z = 0;

    LuaQuaternion() = default;
    LuaQuaternion(double aw, double ax, double ay, double az) : w(aw), x(ax), y(ay), z(az) {}
    explicit LuaQuaternion(const Ogre::Quaternion& q) : w(q.w), x(q.x), y(q.y), z(q.z) {}
    Ogre::Quaternion toOgre() const {
        return Ogre::Quaternion(Ogre::Real(w), Ogre::Real(x), Ogre::Real(y), Ogre::Real(z));
    }
    bool operator==(const LuaQuaternion& o) const { return w == o.w && x == o.x && y == o.y && z == o.z; }
};

struct LuaAxisAlignedBox {
    LuaVector3 minimum, maximum;
    // A default box is null, and its corners stay at the origin for null and infinite boxes,
    // because the converting constructor copies corners only from a finite box.
    Ogre::AxisAlignedBox::Extent extent = Ogre::AxisAlignedBox::EXTENT_NULL;

    LuaAxisAlignedBox() = default;
    explicit LuaAxisAlignedBox(const Ogre::AxisAlignedBox& b) : extent(b.isNull() ? Ogre::AxisAlignedBox::EXTENT_NULL
                                                                      : b.isInfinite() ? Ogre::AxisAlignedBox::EXTENT_INFINITE
                                                                                       : Ogre::AxisAlignedBox::EXTENT_FINITE) {
        if (b.isFinite()) {
            minimum = LuaVector3(b.getMinimum());
            maximum = LuaVector3(b.getMaximum());
        }
    }
    Ogre::AxisAlignedBox toOgre() const {
        // Only a finite box passes its corners on; null and infinite boxes are rebuilt from the
        // extent alone, so their unused corners never reach OGRE.
        if (extent == Ogre::AxisAlignedBox::EXTENT_FINITE) return Ogre::AxisAlignedBox(minimum.toOgre(), maximum.toOgre());
        return Ogre::AxisAlignedBox(extent);
    }
};

// A bare angle in radians. LuaDegree has the same shape but holds degrees; the two differ only in
// type, and the type picks the class table.
struct LuaRadian {
    double value = 0;
};

struct LuaDegree {
    double value = 0;
};

struct LuaMatrix3 {
    // Filled with zeros by default, not with the identity; the converting constructor copies the
    // OGRE matrix row by row.
    double m[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};

    LuaMatrix3() = default;
    explicit LuaMatrix3(const Ogre::Matrix3& o) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) m[r][c] = o[r][c];
    }
    bool operator==(const LuaMatrix3& o) const {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                if (m[r][c] != o.m[r][c]) return false;
        return true;
    }
};

}  // namespace qv::bindings
