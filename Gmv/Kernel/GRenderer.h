// The movie player's renderer interface. Everything visible in a movie goes
// through it: the display code (mesh sets, display contexts and masks, text
// and glyph caches) sets styles, matrices and vertex data and asks for
// triangles, lines and bitmaps; the renderer owns the textures it makes and
// tells their owners when their contents are lost. The Direct3D 9 renderer
// (Gmv/D3D9) implements it.
//
// Two operations of the original interface whose purpose was never settled
// (two without arguments after CreateTexture, two after PopBlendMode) are
// left out: nothing calls them.
#pragma once

#include "Gmv/Kernel/GColor.h"
#include "Gmv/Kernel/GCxform.h"
#include "Gmv/Kernel/GMatrix2D.h"
#include "Gmv/Kernel/GRefCount.h"
#include "Gmv/Kernel/GTypes2D.h"
#include "Gmv/Kernel/GViewport.h"

class GImageBase;
class GRenderer;

class GTexture : public GRefCountBase<GTexture>
{
public:
    // Owners of a texture's contents: refill it or let go of it.
    class ChangeHandler
    {
    public:
        enum EventType { Event_DataChange = 0, Event_DataLost = 1, Event_RendererReleased = 2 };
        virtual ~ChangeHandler() {}
        virtual void OnChange(GRenderer* renderer, EventType event) = 0;
        // Fills the texture again; true when it did.
        virtual bool Recreate(GRenderer* renderer) = 0;
    };

    // A rectangle of an image copied to a point of a texture level
    // (source right and bottom exclusive).
    struct UpdateRect
    {
        SInt32 DestX = 0, DestY = 0;
        GRect<SInt32> Source;
    };

    // Textures are shared between threads: interlocked counting.
    GTexture() { SetRefCountMode(1); }
    ~GTexture() override {}

    // An empty texture to be filled with Update. Image formats 1, 2 and 9.
    virtual bool InitDynamicTexture(int width, int height, int format, int mipLevels, int logicalWidth,
                                    int logicalHeight) = 0;
    // From an image; a null image or one without data empties the texture and returns true.
    virtual bool InitTexture(GImageBase* image, int logicalWidth = 0, int logicalHeight = 0) = 0;
    virtual bool InitTextureFromFile(const char* fileName, int width = 0, int height = 0) = 0;
    // Copies rectangles of an image of the texture's pixel size into a level.
    virtual void Update(int level, int rectCount, const UpdateRect* rects, const GImageBase* image) = 0;
    // The renderer that made the texture; null once it released its resources.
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
    // Blend modes as the display list numbers them (the ActionScript
    // blendMode names); 15 and above blend like Blend_None.
    enum BlendType
    {
        Blend_None = 0, Blend_Normal, Blend_Layer, Blend_Multiply, Blend_Screen, Blend_Lighten, Blend_Darken,
        Blend_Difference, Blend_Add, Blend_Subtract, Blend_Invert, Blend_Alpha, Blend_Erase, Blend_Overlay,
        Blend_HardLight, Blend_Count
    };
    // A blend mode number as a BlendType: the enumeration holds 0 to 15 only,
    // so a number outside its modes becomes Blend_None instead of a cast.
    static BlendType BlendTypeOf(int mode)
    {
        return mode > Blend_None && mode < Blend_Count ? BlendType(mode) : Blend_None;
    }
    // Vertex layouts of meshes (see GMvVertexArray.h).
    enum VertexFormat
    {
        Vertex_None = 0, Vertex_XY16i = 1, Vertex_XY32f = 2, Vertex_XY16iC32 = 3, Vertex_XY16iCF32 = 4
    };
    enum IndexFormat { Index_None = 0, Index_16 = 1, Index_32 = 2 };
    // Gouraud fills: vertex colours alone, or mixed with one to three textures.
    enum GouraudFillType
    {
        Gouraud_Color = 0, Gouraud_1Texture = 1, Gouraud_1TextureColor = 2, Gouraud_2Texture = 3,
        Gouraud_2TextureColor = 4, Gouraud_3Texture = 5
    };
    // BeginSubmitMask: the first mask of a pass, or one level more or less.
    enum SubmitMaskMode { Mask_Clear = 0, Mask_Increment = 1, Mask_Decrement = 2 };
    enum BitmapWrapMode { Wrap_Repeat = 0, Wrap_Clamp = 1 };
    enum BitmapSampleMode { Sample_Point = 0, Sample_Linear = 1 };

    // Capability bits as GetRenderCaps reports them and the render
    // configuration keeps them.
    enum CapBits : UInt32
    {
        Cap_Index16 = 0x4,
        Cap_FillGouraud = 0x100,
        Cap_FillGouraudTex = 0x200,
        Cap_PixelShaders = 0x1000,
        Cap_NestedMasks = 0x2000,
        Cap_CanLoseData = 0x10000,
    };
    struct RenderCaps
    {
        UInt32 CapBits = 0;
        UInt32 VertexFormats = 0;  // bit n: vertex format n accepted
        UInt32 BlendModes = 0;     // bit n: blend mode n supported
        UInt32 MaxTextureSize = 0;
    };
    struct Stats
    {
        UInt32 Triangles = 0, Lines = 0, Primitives = 0, Masks = 0;
    };
    // A texture with the matrix that maps shape coordinates to its pixels.
    struct FillTexture
    {
        GTexture* pTexture = nullptr;  // not counted
        GMatrix2D TextureMatrix;
        BitmapWrapMode WrapMode = Wrap_Repeat;
        BitmapSampleMode SampleMode = Sample_Linear;
    };
    // One bitmap quad of DrawBitmaps: its rectangle, the texture coordinates
    // of its corners and a colour (0xAARRGGBB) that multiplies the texels.
    struct BitmapDesc
    {
        GRectF Coords;
        GRectF TextureCoords;
        GColor Color;
    };
    // Two words that a mesh owner hands over with its data, for renderers
    // that keep uploads between frames. This renderer never fills them.
    struct CachedData
    {
        GRenderer* pRenderer = nullptr;
        void* hData = nullptr;
    };
    enum CachedDataType { Cached_Vertex = 1, Cached_Index = 2 };
    // What a script gave a clip for the renderer (its rendererString and
    // rendererFloat members), pushed around the display of the clip's
    // children. The pointers stay valid until the matching pop.
    struct UserData
    {
        enum Flags : UByte { Data_String = 1, Data_Float = 2 };
        const char* pString = nullptr;
        const float* pFloat = nullptr;
        UByte Flags = 0;
    };
    class EventHandler
    {
    public:
        virtual ~EventHandler() {}
        virtual void OnEvent(GRenderer* renderer, int event) = 0;
    };

    ~GRenderer() override {}

    // Fills the record; false when the renderer has no device yet.
    virtual bool GetRenderCaps(RenderCaps* caps) = 0;
    // A new, empty texture with one reference, or null.
    virtual GTexture* CreateTexture() = 0;

    // One display pass: the background (drawn when its alpha is not 0), the
    // viewport, and the movie rectangle (twips) shown in it.
    virtual void BeginDisplay(GColor backgroundColor, const GViewport& viewport, float x0, float x1, float y0,
                              float y1) = 0;
    virtual void EndDisplay() = 0;

    virtual void SetMatrix(const GMatrix2D& m) = 0;
    virtual void SetUserMatrix(const GMatrix2D& m) = 0;
    virtual void SetCxform(const GCxform& cx) = 0;
    virtual void PushBlendMode(BlendType mode) = 0;
    virtual void PopBlendMode() = 0;
    // A renderer that has no use for clip data ignores it.
    virtual void PushUserData(const UserData* data) { (void)data; }
    virtual void PopUserData() {}

    // The data stays the caller's and must stay valid until the next call.
    virtual void SetVertexData(const void* vertices, int numVertices, VertexFormat format,
                               CachedData* cache = nullptr) = 0;
    virtual void SetIndexData(const void* indices, int numIndices, IndexFormat format, CachedData* cache = nullptr) = 0;
    virtual void ReleaseCachedData(CachedData* data, CachedDataType type) = 0;

    virtual void DrawIndexedTriangles(int baseVertexIndex, int minVertexIndex, int numVertices, int startIndex,
                                      int triangleCount) = 0;
    // lineCount segments through lineCount + 1 vertices from baseVertexIndex.
    virtual void DrawLineStrip(int baseVertexIndex, int lineCount) = 0;

    virtual void LineStyleDisable() = 0;
    virtual void LineStyleColor(GColor color) = 0;
    virtual void FillStyleDisable() = 0;
    virtual void FillStyleColor(GColor color) = 0;
    virtual void FillStyleBitmap(const FillTexture* fill) = 0;
    virtual void FillStyleGouraud(GouraudFillType type, const FillTexture* texture0, const FillTexture* texture1 = nullptr,
                                  const FillTexture* texture2 = nullptr) = 0;

    // Draws bitmaps [startIndex, startIndex + count) of the array.
    virtual void DrawBitmaps(const BitmapDesc* bitmaps, int bitmapCount, int startIndex, int count,
                             const GTexture* texture, const GMatrix2D& m, CachedData* cache = nullptr) = 0;

    virtual void BeginSubmitMask(SubmitMaskMode mode) = 0;
    virtual void EndSubmitMask() = 0;
    virtual void DisableMask() = 0;

    // Copies the counters; resetStats clears them.
    virtual Stats* GetRenderStats(Stats* stats, bool resetStats = false) = 0;
    // Gives up every texture and device resource.
    virtual void ReleaseResources() = 0;
    virtual bool AddEventHandler(EventHandler* handler) = 0;
    virtual void RemoveEventHandler(EventHandler* handler) = 0;
};
