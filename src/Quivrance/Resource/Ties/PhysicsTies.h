#pragma once
// Ties between a Bullet body and an OGRE node, through a motion state the tie
// owns and installs on the body. Offsets live in the motion state.

#include "Quivrance/Resource/Ties/MotionStates.h"
#include "Quivrance/Resource/Ties/Tie.h"

#include <memory>

namespace qv::resource {

template <class A, class B>
class TieBase final : public Tie {
public:
    explicit TieBase(std::unique_ptr<QvMotionState<A, B>> state) : mState(std::move(state)) {}
    // The unique pointer destroys the motion state, which leaves the body.

    void setOffsetPos(const Ogre::Vector3& position) override {
        if (mState) mState->positionOffset = position;
    }
    Ogre::Vector3 getOffsetPos() const override { return mState ? mState->positionOffset : Ogre::Vector3::ZERO; }
    void setOffsetOrient(const Ogre::Vector3& axis, double angle) override {
        if (!mState) return;
        Ogre::Quaternion q(Ogre::Radian(Ogre::Real(angle)), axis.normalisedCopy());
        q.normalise();
        mState->orientationOffset = q;
    }
    AxisAngle getOffsetOrient() const override {
        AxisAngle result;
        if (!mState) return result;
        Ogre::Radian angle;
        mState->orientationOffset.ToAngleAxis(angle, result.axis);
        result.angle = angle.valueRadians();
        return result;
    }
    QvMotionState<A, B>* motionState() const { return mState.get(); }

protected:
    void cutLink() override { mState.reset(); }

private:
    std::unique_ptr<QvMotionState<A, B>> mState;
};

}  // namespace qv::resource
