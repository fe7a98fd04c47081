#pragma once
// An animable real bound to one OGRE camera: animation tracks drive the
// camera's field of view through the camera manager's 4:3 rule. Values are
// absolute: a delta sets the value, and the base value is 0.

#include <OgreAnimable.h>

namespace qv::resource {

class AnimableFOVValue : public Ogre::AnimableValue {
public:
    explicit AnimableFOVValue(Ogre::Camera* camera);

    void setValue(Ogre::Real value) override;
    void applyDeltaValue(Ogre::Real delta) override;
    void setCurrentStateAsBaseValue() override;

private:
    Ogre::Camera* mCamera;
};

}  // namespace qv::resource
