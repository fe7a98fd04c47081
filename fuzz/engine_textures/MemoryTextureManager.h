#pragma once
// Textures in memory for HeadlessRenderSystem, made as the game's GL render
// system makes its textures: the sides a picture gives (any size drawn),
// the pixel format GL takes for the picture's or, where GL takes none, 8-bit
// RGBA; a level for each mipmap asked for, as many as the sides allow, of
// each face. A level's pixels are written as GL's are: a picture of the
// level's size uploaded as it is (the bytes its format gives for the size
// read whole), converted where the formats differ; one of another size
// scaled to it. A level's memory is taken when pixels are first written to
// it: the levels the driver would make from the first are never written.

#include <OgreHardwarePixelBuffer.h>
#include <OgreTexture.h>
#include <OgreTextureManager.h>

#include <vector>

namespace qvfuzz {

class MemoryPixelBuffer : public Ogre::HardwarePixelBuffer {
public:
    MemoryPixelBuffer(Ogre::uint32 width, Ogre::uint32 height, Ogre::uint32 depth, Ogre::PixelFormat format);

    void blitFromMemory(const Ogre::PixelBox& source, const Ogre::Box& destination) override;
    void blitToMemory(const Ogre::Box& source, const Ogre::PixelBox& destination) override;

protected:
    Ogre::PixelBox lockImpl(const Ogre::Box& box, Ogre::HardwareBuffer::LockOptions) override;
    void unlockImpl() override {}

private:
    // The whole level, its memory taken.
    Ogre::PixelBox level();
    std::vector<Ogre::uchar> mPixels;
};

class MemoryTexture : public Ogre::Texture {
public:
    using Ogre::Texture::Texture;

protected:
    void createInternalResourcesImpl() override;
    void freeInternalResourcesImpl() override {}
};

class MemoryTextureManager : public Ogre::TextureManager {
public:
    MemoryTextureManager();
    ~MemoryTextureManager() override;
    Ogre::PixelFormat getNativeFormat(Ogre::TextureType, Ogre::PixelFormat format, int) override;
    bool isHardwareFilteringSupported(Ogre::TextureType, Ogre::PixelFormat, int, bool) override { return true; }

protected:
    Ogre::Resource* createImpl(const Ogre::String& name, Ogre::ResourceHandle handle, const Ogre::String& group, bool,
                               Ogre::ManualResourceLoader* loader, const Ogre::NameValuePairList*) override;
};

}  // namespace qvfuzz
