#include "fuzz/engine_textures/MemoryTextureManager.h"

#include <OgreException.h>
#include <OgreBitwise.h>
#include <OgreImage.h>
#include <OgreResourceGroupManager.h>
#include <OgrePixelFormat.h>

#include <algorithm>

namespace qvfuzz {

MemoryPixelBuffer::MemoryPixelBuffer(Ogre::uint32 width, Ogre::uint32 height, Ogre::uint32 depth,
                                     Ogre::PixelFormat format)
    : Ogre::HardwarePixelBuffer(width, height, depth, format, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, false, false) {}

Ogre::PixelBox MemoryPixelBuffer::level() {
    // The size by the format's blocks: OGRE's own count of the buffer's
    // bytes goes by bytes a pixel, none for a compressed format.
    if (mPixels.empty()) mPixels.resize(Ogre::PixelUtil::getMemorySize(mWidth, mHeight, mDepth, mFormat));
    return Ogre::PixelBox(mWidth, mHeight, mDepth, mFormat, mPixels.data());
}

Ogre::PixelBox MemoryPixelBuffer::lockImpl(const Ogre::Box& box, Ogre::HardwareBuffer::LockOptions) {
    return level().getSubVolume(box);
}

void MemoryPixelBuffer::blitFromMemory(const Ogre::PixelBox& source, const Ogre::Box& destination) {
    if (!Ogre::Box(getSize()).contains(destination))
        OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, "destination box out of range",
                    "MemoryPixelBuffer::blitFromMemory");
    const Ogre::PixelBox target = level().getSubVolume(destination);
    if (source.getSize() == destination.getSize()) {
        // Uploaded as it is, or converted first: every byte of the source read.
        Ogre::PixelUtil::bulkPixelConversion(source, target);
        return;
    }
    // GL scales with its own texture of the source; a compressed one it
    // cannot make so, and the level stays blank (a GL error, no exception).
    if (Ogre::PixelUtil::isCompressed(source.format) || Ogre::PixelUtil::isCompressed(mFormat)) return;
    Ogre::Image::scale(source, target, Ogre::Image::FILTER_BILINEAR);
}

void MemoryPixelBuffer::blitToMemory(const Ogre::Box& source, const Ogre::PixelBox& destination) {
    if (!Ogre::Box(getSize()).contains(source))
        OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, "source box out of range", "MemoryPixelBuffer::blitToMemory");
    const Ogre::PixelBox from = level().getSubVolume(source);
    if (source.getSize() == destination.getSize())
        Ogre::PixelUtil::bulkPixelConversion(from, destination);
    else
        Ogre::Image::scale(from, destination, Ogre::Image::FILTER_BILINEAR);
}

void MemoryTexture::createInternalResourcesImpl() {
    mFormat = Ogre::TextureManager::getSingleton().getNativeFormat(mTextureType, mFormat, mUsage);
    // As many levels below the first as halving the longest side to 1 takes.
    const Ogre::uint32 mostLevels = Ogre::Bitwise::mostSignificantBitSet(std::max(mWidth, std::max(mHeight, mDepth)));
    mNumMipmaps = std::min(mNumRequestedMipmaps, mostLevels);
    mMipmapsHardwareGenerated = true;
    mSurfaceList.clear();
    for (Ogre::uint32 face = 0; face < getNumFaces(); ++face) {
        Ogre::uint32 width = mWidth, height = mHeight, depth = mDepth;
        for (Ogre::uint32 mip = 0; mip <= mNumMipmaps; ++mip) {
            mSurfaceList.push_back(std::make_shared<MemoryPixelBuffer>(width, height, depth, mFormat));
            if (width > 1) width /= 2;
            if (height > 1) height /= 2;
            if (depth > 1 && mTextureType != Ogre::TEX_TYPE_2D_ARRAY) depth /= 2;
        }
    }
}

MemoryTextureManager::MemoryTextureManager() {
    Ogre::ResourceGroupManager::getSingleton()._registerResourceManager(mResourceType, this);
}

MemoryTextureManager::~MemoryTextureManager() {
    Ogre::ResourceGroupManager::getSingleton()._unregisterResourceManager(mResourceType);
}

// The formats GL takes as they are: its table of OGRE's formats ends with
// 16-bit RGB and lacks a few before.
Ogre::PixelFormat MemoryTextureManager::getNativeFormat(Ogre::TextureType, Ogre::PixelFormat format, int) {
    const bool untaken = format == Ogre::PF_UNKNOWN || format == Ogre::PF_A2R10G10B10 ||
                         format == Ogre::PF_A2B10G10R10 || format == Ogre::PF_DXT2 || format == Ogre::PF_DXT4 ||
                         format > Ogre::PF_SHORT_RGB;
    return untaken ? Ogre::PF_BYTE_RGBA : format;
}

Ogre::Resource* MemoryTextureManager::createImpl(const Ogre::String& name, Ogre::ResourceHandle handle,
                                                 const Ogre::String& group, bool isManual,
                                                 Ogre::ManualResourceLoader* loader, const Ogre::NameValuePairList*) {
    return new MemoryTexture(this, name, handle, group, isManual, loader);
}

}  // namespace qvfuzz
