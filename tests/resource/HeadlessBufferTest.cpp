// The tests' and fuzz targets' buffer manager without a render system keeps
// software-animation copies as the game's GL render system does: a copy goes
// with the buffer it copies, so a buffer made later where that one was is
// never handed it.
#include <OGRE/OgreHardwareBufferManager.h>

#include <gtest/gtest.h>

#include <memory>

#include "ResourceTestEnvironment.h"
#include "tests/support/HeadlessBufferManager.h"

namespace {

class UnusedLicensee : public Ogre::HardwareBufferLicensee {
public:
    void licenseExpired(Ogre::HardwareBuffer*) override {}
};

// Rounds of the skinning cycle OGRE's entities run (TempBlendedBufferInfo):
// a mesh's positions, a copy checked out from the buffer's own manager and
// handed back, then the mesh gone; the next mesh's buffer is of another size.
TEST(HeadlessBufferTest, ACopyGoesWithItsBufferAndServesNoLaterOne) {
    qvtest::ensureEngine();
    if (!Ogre::HardwareBufferManager::getSingletonPtr()) new qvtest::HeadlessBufferManager();
    UnusedLicensee licensee;
    for (int round = 0; round < 6; ++round) {
        const std::size_t vertices = round % 2 ? 8 : 28;
        Ogre::HardwareVertexBufferSharedPtr positions = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
            24, vertices, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
        Ogre::HardwareBufferManagerBase* owner = positions->getManager();
        Ogre::HardwareVertexBufferSharedPtr copy =
            owner->allocateVertexBufferCopy(positions, Ogre::HardwareBufferManagerBase::BLT_AUTOMATIC_RELEASE, &licensee);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->getSizeInBytes(), positions->getSizeInBytes()) << "round " << round;
        owner->releaseVertexBufferCopy(copy);
        const std::weak_ptr<Ogre::HardwareVertexBuffer> released = copy;
        copy.reset();
        positions.reset();
        EXPECT_TRUE(released.expired()) << "round " << round << ": the copy outlived its buffer";
    }
}

}  // namespace
