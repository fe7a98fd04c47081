// The part of the movie renderer's interface the kernel's image info uses:
// textures that can be filled from an image and tell their owners when their
// contents are lost. The renderer subsystem derives its renderer and
// textures from these classes and adds the drawing operations.
#pragma once

#include "Gmv/Kernel/GRefCount.h"

class GImageBase;
class GRenderer;

class GTexture : public GRefCountBase<GTexture>
{
public:
    // Owners of a texture's contents: refill it or let go of it.
    class ChangeHandler
    {
    public:
        enum EventType { Event_DataLost = 1, Event_RendererReleased = 2 };
        virtual ~ChangeHandler() {}
        virtual void OnChange(GRenderer* renderer, EventType event) = 0;
        virtual bool Recreate(GRenderer* renderer) = 0;
    };

    // Textures are shared between threads: interlocked counting.
    GTexture() { SetRefCountMode(1); }
    ~GTexture() override {}

    virtual bool InitDynamicTexture(int width, int height, int format, int mipLevels, int logicalWidth, int logicalHeight) = 0;
    // From an image; a null image or one without data empties the texture and returns true.
    virtual bool InitTexture(GImageBase* image, int logicalWidth = 0, int logicalHeight = 0) = 0;
    virtual bool InitTextureFromFile(const char* fileName, int width = 0, int height = 0) = 0;
    virtual void Update(int level, int rectCount, const void* rects, const GImageBase* image) = 0;
    virtual GRenderer* GetRenderer() const = 0;
    virtual bool IsDataValid() const = 0;
    virtual UPInt GetUserData() const = 0;
    virtual void SetUserData(UPInt data) = 0;
    virtual void AddChangeHandler(ChangeHandler* handler) = 0;
    virtual void RemoveChangeHandler(ChangeHandler* handler) = 0;
};

class GRenderer : public GRefCountBase<GRenderer>
{
public:
    ~GRenderer() override {}
    // A new, empty texture with one reference, or null.
    virtual GTexture* CreateTexture() = 0;
};
