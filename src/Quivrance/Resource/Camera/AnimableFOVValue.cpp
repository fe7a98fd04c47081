/*
 * Passes animated field-of-view values for one OGRE camera to the camera manager's conversion.
 */
#include "Quivrance/Resource/Camera/AnimableFOVValue.h"

#include "Quivrance/Resource/Camera/CameraManager.h"

namespace qv::resource {

AnimableFOVValue::AnimableFOVValue(Ogre::Camera* camera) : Ogre::AnimableValue(REAL), mCamera(camera) {}

void AnimableFOVValue::setValue(Ogre::Real value) {
    CameraManager::getInstance()->setCameraFOVy(mCamera, value);
}

// Each delta is applied as an absolute field of view.
void AnimableFOVValue::applyDeltaValue(Ogre::Real delta) { setValue(delta); }

void AnimableFOVValue::setCurrentStateAsBaseValue() { setAsBaseValue(Ogre::Real(0)); }

}  // namespace qv::resource
