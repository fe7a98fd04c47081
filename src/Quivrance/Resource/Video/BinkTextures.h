#pragma once
// Channel textures of a decoded video frame and the drawing of that frame as
// one screen-space quad whose fragment shader turns studio-range YCrCb into
// RGB. The decoder writes each layer into memory the set owns (the "lock");
// the layers are uploaded to 8-bit OGRE textures when the frame is drawn,
// on the thread that owns OGRE's GL context.

#include <OGRE/OgreTexture.h>

#include <cstdint>
#include <vector>

#include "Platform/Video/VideoDecoder.h"

namespace Ogre {
class Viewport;
}

namespace qv {

struct BinkTextures {
    enum Layer { Y = 0, CR = 1, CB = 2, A = 3, LAYERS = 4 };
    static constexpr int kSlots = 3;

    struct Slot {
        std::vector<std::uint8_t> memory[LAYERS];  // what the decoder writes
        Ogre::TexturePtr textures[LAYERS];          // null when absent
        std::uint32_t sizes[LAYERS] = {};           // width x height per layer
        bool uploaded = false;                      // textures hold the memory
    };

    // The decoder's frame-buffer description, filled by getFrameBuffersInfo.
    platform::VideoFrameBuffers bink;
    Slot slots[kSlots];

    // Back to the zeroed state (frees nothing that is not freed already).
    void clear();

    // The process-wide materials (without and with alpha). A second call
    // creates nothing new. False when OGRE has no render system.
    static bool createShaders();
    static void freeShaders();
    // Layers the description asks for, for each of its frames; false when
    // the description is empty (nothing is then created).
    static bool createTextures(BinkTextures& set);
    static void freeTextures(BinkTextures& set);
    // Points the description's layers at the set's memory.
    static void lockTextures(BinkTextures& set);
    // Clears the pointers; the new content is uploaded by the next draw.
    static void unlockTextures(BinkTextures& set);
    // Draws the description's current frame at (x, y) in pixels of the
    // viewport's target, width x height scaled, with the alpha given. Must
    // run on the GL thread inside a render-system frame.
    static void draw(BinkTextures& set, Ogre::Viewport* viewport, int width, int height, float x, float y,
                     float xScale, float yScale, float alpha);
    // Whether draw would blend (alpha layer present, or alpha below 0.999).
    static bool blends(const BinkTextures& set, float alpha);
};

}  // namespace qv
