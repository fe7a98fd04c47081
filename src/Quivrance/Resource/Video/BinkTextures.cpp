/*
 * Draws decoded video frames as a screen quad converted to RGB on the GPU; each frame is held as
 * separate luma, chroma and optional alpha planes. Two shared materials, one with alpha and one
 * without, are built once per process by createShaders and found by name when drawing. Each set
 * keeps per-frame slots holding one CPU buffer per plane, plus L8 textures made on first upload.
 * createTextures sizes that memory, and lockTextures points the decoder's planes at it and marks
 * the current frame stale. unlockTextures detaches the planes, and draw uploads a stale slot,
 * binds its textures and renders the quad outside the scene.
 */
#include "Quivrance/Resource/Video/BinkTextures.h"

#include "OgreChanges/OutsideSceneRender.h"

#include <OGRE/OgreHardwareBufferManager.h>
#include <OGRE/OgreHighLevelGpuProgram.h>
#include <OGRE/OgreHighLevelGpuProgramManager.h>
#include <OGRE/OgreMaterialManager.h>
#include <OGRE/OgrePass.h>
#include <OGRE/OgreRenderOperation.h>
#include <OGRE/OgreRenderTarget.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreTechnique.h>
#include <OGRE/OgreTextureManager.h>
#include <OGRE/OgreHardwarePixelBuffer.h>
#include <OGRE/OgreViewport.h>

#include <algorithm>
#include <atomic>
#include <string>

namespace qv {

namespace {

// The materials, programs and textures made here all live in OGRE's internal resource group.
const Ogre::String& kGroup = Ogre::ResourceGroupManager::INTERNAL_RESOURCE_GROUP_NAME;
const char* const kMaterialNames[2] = {"BinkTextures/YCrCb", "BinkTextures/YCrCbA"};

// Studio-range YCrCb to RGB: rows of the conversion applied to (Y, Cr, Cb, 1).
const Ogre::Vector4 kRed(1.16412353515625f, 1.595794677734375f, 0.0f, -0.8706550598144531f);
// The w of each row is a constant term: the shader puts c3.x, which draw sets to 1, in the fourth
// component of its input.
const Ogre::Vector4 kGreen(1.16412353515625f, -0.8134765625f, -0.391448974609375f, 0.5297050476074219f);
const Ogre::Vector4 kBlue(1.16412353515625f, 0.0f, 2.017822265625f, -1.0816688537597656f);

// Positions pass through unchanged, so draw must give its corners already in clip space.
const char* const kVertexSource =
    "#version 120\n"
    "varying vec2 uv;\n"
    "void main() { gl_Position = gl_Vertex; uv = gl_MultiTexCoord0.xy; }\n";

// Samplers s0 to s2 carry Y, Cr and Cb, each read from the red channel of a single-channel L8
// texture. Output alpha is the s3 sample times c3.w when there is an alpha plane, and c3.w alone
// otherwise.
std::string fragmentSource(bool withAlpha) {
    std::string source =
        "#version 120\n"
        "uniform sampler2D s0; uniform sampler2D s1; uniform sampler2D s2; uniform sampler2D s3;\n"
        "uniform vec4 c0; uniform vec4 c1; uniform vec4 c2; uniform vec4 c3;\n"
        "varying vec2 uv;\n"
        "void main() {\n"
        "  vec4 c = vec4(texture2D(s0, uv).r, texture2D(s1, uv).r, texture2D(s2, uv).r, c3.x);\n"
        "  gl_FragColor = vec4(dot(c0, c), dot(c1, c), dot(c2, c), ";
    source += withAlpha ? "texture2D(s3, uv).r * c3.w" : "c3.w";
    source += ");\n}\n";
    return source;
}

// Process-wide, created once by whichever user first asks for them.
bool shadersCreated = false;

// Returns a null pointer when the material was never created or has been freed; draw then returns.
Ogre::MaterialPtr material(bool withAlpha) {
    return Ogre::MaterialManager::getSingleton().getByName(kMaterialNames[withAlpha ? 1 : 0], kGroup);
}

void createMaterial(bool withAlpha) {
    const std::string name = kMaterialNames[withAlpha ? 1 : 0];
    auto& programs = Ogre::HighLevelGpuProgramManager::getSingleton();
    // Programs are named after the material plus "/VP" or "/FP", the same names freeShaders
    // removes.
    Ogre::HighLevelGpuProgramPtr vertex =
        programs.createProgram(name + "/VP", kGroup, "glsl", Ogre::GPT_VERTEX_PROGRAM);
    vertex->setSource(kVertexSource);
    Ogre::HighLevelGpuProgramPtr fragment =
        programs.createProgram(name + "/FP", kGroup, "glsl", Ogre::GPT_FRAGMENT_PROGRAM);
    fragment->setSource(fragmentSource(withAlpha));

    Ogre::MaterialPtr result = Ogre::MaterialManager::getSingleton().create(name, kGroup);
    Ogre::Pass* pass = result->getTechnique(0)->getPass(0);
    pass->setLightingEnabled(false);
    pass->setDepthCheckEnabled(false);
    pass->setDepthWriteEnabled(false);
    pass->setCullingMode(Ogre::CULL_NONE);
    pass->setVertexProgram(vertex->getName());
    pass->setFragmentProgram(fragment->getName());
    // There is one texture unit per plane, in the samplers' order: Y, Cr, Cb and, with alpha, A.
    for (int stage = 0; stage < (withAlpha ? 4 : 3); ++stage) {
        Ogre::TextureUnitState* unit = pass->createTextureUnitState();
        unit->setTextureFiltering(Ogre::FO_LINEAR, Ogre::FO_LINEAR, Ogre::FO_NONE);
        unit->setTextureAddressingMode(Ogre::TextureUnitState::TAM_CLAMP);
    }
    Ogre::GpuProgramParametersSharedPtr parameters = pass->getFragmentProgramParameters();
    // Each sampler found in the compiled program is tied to the unit of the same number; a name
    // the program lacks is skipped rather than set.
    for (int stage = 0; stage < 4; ++stage)
        if (parameters->_findNamedConstantDefinition("s" + std::to_string(stage)))
            parameters->setNamedConstant("s" + std::to_string(stage), stage);
    result->load();
}

void uploadSlot(BinkTextures& set, BinkTextures::Slot& slot) {
    // Shared by every set and thread, so each "BinkTextures/<n>" texture name is unique.
    static std::atomic<unsigned> serial{0};
    for (int layer = 0; layer < BinkTextures::LAYERS; ++layer) {
        if (slot.memory[layer].empty()) continue;
        const bool luma = layer == BinkTextures::Y || layer == BinkTextures::A;
        // Y and A planes use the luma size, while Cr and Cb use the chroma size.
        const int width = luma ? set.bink.yWidth : set.bink.cWidth;
        const int height = luma ? set.bink.yHeight : set.bink.cHeight;
        // A set made again for another video (the intro's next one) keeps its
        // textures only where the size is the same; they are remade here, on
        // the thread that owns the GL context.
        if (slot.textures[layer] &&
            (int(slot.textures[layer]->getWidth()) != width || int(slot.textures[layer]->getHeight()) != height)) {
            Ogre::TextureManager::getSingleton().remove(slot.textures[layer]);
            slot.textures[layer].reset();
        }
        if (!slot.textures[layer]) {
            slot.textures[layer] = Ogre::TextureManager::getSingleton().createManual(
                "BinkTextures/" + std::to_string(serial++), kGroup, Ogre::TEX_TYPE_2D, width, height, 0,
                Ogre::PF_L8, Ogre::TU_DYNAMIC_WRITE_ONLY);
        }
        // The box assumes rows packed at width bytes, which is the pitch lockTextures gives the
        // decoder for one-byte L8 pixels.
        Ogre::PixelBox box(width, height, 1, Ogre::PF_L8, slot.memory[layer].data());
        slot.textures[layer]->getBuffer()->blitFromMemory(box);
    }
    slot.uploaded = true;
}

}  // namespace

void BinkTextures::clear() {
    bink = platform::VideoFrameBuffers();
    for (Slot& slot : slots) slot = Slot();
}

bool BinkTextures::createShaders() {
    // Once the shaders exist, later calls return true at once until freeShaders clears the flag.
    if (shadersCreated) return true;
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    // With no Root or render system yet, nothing is made and false is returned, so a later call
    // can try again.
    if (!root || !root->getRenderSystem()) return false;
    try {
        createMaterial(false);
        createMaterial(true);
    } catch (const Ogre::Exception&) {
        // Without shaders nothing is drawn; the callers go on decoding.
        freeShaders();
        return false;
    }
    shadersCreated = true;
    return true;
}

void BinkTextures::freeShaders() {
    if (!Ogre::MaterialManager::getSingletonPtr()) return;
    for (const char* name : kMaterialNames) {
        Ogre::MaterialManager::getSingleton().remove(name, kGroup);
        for (const char* suffix : {"/VP", "/FP"})
            Ogre::HighLevelGpuProgramManager::getSingleton().remove(std::string(name) + suffix, kGroup);
    }
    shadersCreated = false;
}

bool BinkTextures::createTextures(BinkTextures& set) {
    const platform::VideoFrameBuffers& d = set.bink;
    // With no frames or an empty luma plane, nothing is sized and false is returned.
    if (d.frameCount <= 0 || d.yWidth <= 0 || d.yHeight <= 0) return false;
    for (int frame = 0; frame < kSlots; ++frame) {
        Slot& slot = set.slots[frame];
        // Slots past the decoder's frame count, or past kMaxFrames, are unused and lose their
        // memory below.
        const bool used = frame < d.frameCount && frame < platform::VideoFrameBuffers::kMaxFrames;
        // The index is clamped so that even an unused slot reads a frame description inside the
        // array.
        const platform::VideoFrameBuffers::Frame& layers = d.frames[std::min(frame, platform::VideoFrameBuffers::kMaxFrames - 1)];
        const platform::VideoPlane* planes[LAYERS] = {&layers.y, &layers.cr, &layers.cb, &layers.a};
        for (int layer = 0; layer < LAYERS; ++layer) {
            // A layer an earlier video asked for and this one does not (an
            // alpha layer) goes, or it would be drawn with this video's frames.
            if (!used || !planes[layer]->allocate) {
                // Swapping with an empty vector gives back the capacity, which clear() alone would
                // keep.
                std::vector<std::uint8_t>().swap(slot.memory[layer]);
                slot.sizes[layer] = 0;
                continue;
            }
            const bool luma = layer == Y || layer == A;
            // One byte per pixel: a 640 by 360 luma plane takes 230400 bytes and a 320 by 180
            // chroma plane takes 57600.
            std::uint32_t size = std::uint32_t(luma ? d.yWidth * d.yHeight : d.cWidth * d.cHeight);
            slot.memory[layer].assign(size, layer == Y ? 16 : 128);
            slot.sizes[layer] = size;
        }
        slot.uploaded = false;
    }
    return true;
}

void BinkTextures::freeTextures(BinkTextures& set) {
    for (Slot& slot : set.slots) {
        for (Ogre::TexturePtr& texture : slot.textures) {
            if (texture && Ogre::TextureManager::getSingletonPtr())
                Ogre::TextureManager::getSingleton().remove(texture);
            texture.reset();
        }
        for (auto& memory : slot.memory) std::vector<std::uint8_t>().swap(memory);
        for (auto& size : slot.sizes) size = 0;
        slot.uploaded = false;
    }
}

void BinkTextures::lockTextures(BinkTextures& set) {
    for (int frame = 0; frame < set.bink.frameCount && frame < platform::VideoFrameBuffers::kMaxFrames; ++frame) {
        Slot& slot = set.slots[frame];
        platform::VideoFrameBuffers::Frame& layers = set.bink.frames[frame];
        platform::VideoPlane* planes[LAYERS] = {&layers.y, &layers.cr, &layers.cb, &layers.a};
        for (int layer = 0; layer < LAYERS; ++layer) {
            if (slot.memory[layer].empty()) continue;
            planes[layer]->buffer = slot.memory[layer].data();
            // The pitch in bytes equals the plane's width, since the L8 data is packed at one byte
            // per pixel.
            planes[layer]->pitch = (layer == Y || layer == A) ? set.bink.yWidth : set.bink.cWidth;
        }
        // The frame about to be decoded into will change, so its textures are marked stale.
        if (frame == set.bink.frameIndex) slot.uploaded = false;
    }
}

void BinkTextures::unlockTextures(BinkTextures& set) {
    // Every frame entry is detached, used or not, so the decoder keeps no pointer into slot
    // memory.
    for (auto& layers : set.bink.frames)
        for (platform::VideoPlane* plane : {&layers.y, &layers.cr, &layers.cb, &layers.a}) {
            plane->buffer = nullptr;
            plane->pitch = 0;
        }
}

bool BinkTextures::blends(const BinkTextures& set, float alpha) {
    // A frame index outside the slots is clamped: -1 draws slot 0, and kSlots draws the last slot.
    const int frame = std::clamp(set.bink.frameIndex, 0, kSlots - 1);
    // Blending is used when there is an alpha plane or when the overall alpha is below 0.999;
    // otherwise draw replaces the pixels.
    return !set.slots[frame].memory[A].empty() || alpha < 0.999f;
}

void BinkTextures::draw(BinkTextures& set, Ogre::Viewport* viewport, int width, int height, float x, float y,
                        float xScale, float yScale, float alpha) {
    if (!viewport || !shadersCreated) return;
    const int frame = std::clamp(set.bink.frameIndex, 0, kSlots - 1);
    Slot& slot = set.slots[frame];
    // All three colour planes must have memory; a missing alpha plane only selects the material
    // without alpha.
    if (slot.memory[Y].empty() || slot.memory[CR].empty() || slot.memory[CB].empty()) return;
    if (!slot.uploaded) uploadSlot(set, slot);

    const bool withAlpha = !slot.memory[A].empty();
    Ogre::MaterialPtr chosen = material(withAlpha);
    if (!chosen) return;
    // The game's reset unloads materials nothing else references.
    if (!chosen->isLoaded()) chosen->load();
    Ogre::Pass* pass = chosen->getTechnique(0)->getPass(0);
    // The materials are shared by every set, so each draw binds this slot's textures again.
    for (int layer = 0; layer < (withAlpha ? 4 : 3); ++layer)
        pass->getTextureUnitState(layer)->setTexture(slot.textures[layer]);
    Ogre::GpuProgramParametersSharedPtr parameters = pass->getFragmentProgramParameters();
    parameters->setNamedConstant("c0", kRed);
    parameters->setNamedConstant("c1", kGreen);
    parameters->setNamedConstant("c2", kBlue);
    // c3.x is the constant 1 used by the conversion rows, and c3.w scales the output alpha.
    parameters->setNamedConstant("c3", Ogre::Vector4(1, 0, 0, alpha));
    if (blends(set, alpha))
        pass->setSceneBlending(Ogre::SBF_SOURCE_ALPHA, Ogre::SBF_ONE_MINUS_SOURCE_ALPHA);
    else
        pass->setSceneBlending(Ogre::SBF_ONE, Ogre::SBF_ZERO);

    // Pixel corners to clip space (y down in pixels, up in clip space).
    const float targetWidth = float(viewport->getActualWidth());
    const float targetHeight = float(viewport->getActualHeight());
    // Example: in a 1280 by 720 viewport, with x and y at 0, width 640, height 360 and scales of
    // 1, the quad has left -1, right 0, top 1 and bottom 0, which is the top-left quarter.
    const float left = x / targetWidth * 2 - 1, right = (x + width * xScale) / targetWidth * 2 - 1;
    const float top = 1 - y / targetHeight * 2, bottom = 1 - (y + height * yScale) / targetHeight * 2;
    // Each corner is x, y, z, then u, v. The strip order top-left, top-right, bottom-left,
    // bottom-right makes two triangles, with texture coordinate (0,0) at the top-left.
    const float corners[4][5] = {
        {left, top, 0, 0, 0}, {right, top, 0, 1, 0}, {left, bottom, 0, 0, 1}, {right, bottom, 0, 1, 1}};

    Ogre::RenderOperation operation;
    operation.operationType = Ogre::RenderOperation::OT_TRIANGLE_STRIP;
    operation.useIndexes = false;
    // The vertex data is owned here and deleted after the render; the buffer is released along
    // with its shared pointer.
    operation.vertexData = new Ogre::VertexData();
    operation.vertexData->vertexCount = 4;
    Ogre::VertexDeclaration* declaration = operation.vertexData->vertexDeclaration;
    declaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
    declaration->addElement(0, 12, Ogre::VET_FLOAT2, Ogre::VES_TEXTURE_COORDINATES, 0);
    // Each vertex takes 20 bytes: three position floats at offset 0 and two texture floats at
    // offset 12, for four vertices.
    Ogre::HardwareVertexBufferSharedPtr buffer = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
        20, 4, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    buffer->writeData(0, sizeof corners, corners, true);
    operation.vertexData->vertexBufferBinding->setBinding(0, buffer);

    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    // The scene manager named "default" is used if present, otherwise the first one Root holds;
    // with none, nothing is rendered.
    Ogre::SceneManager* scene = root->hasSceneManager("default") ? root->getSceneManager("default")
                                : root->getSceneManagers().empty() ? nullptr
                                                                   : root->getSceneManagers().begin()->second;
    if (scene) qv::ogre::renderOutsideScene(*scene, operation, pass, viewport);
    delete operation.vertexData;
    // The texture units are set blank so that the shared material holds no reference to this set's
    // textures after the draw.
    for (int layer = 0; layer < 4 && layer < int(pass->getNumTextureUnitStates()); ++layer)
        pass->getTextureUnitState(layer)->setBlank();
}

}  // namespace qv
