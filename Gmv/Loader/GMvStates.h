// The small states of the loader: parse control, render configuration,
// file opener, URL builder, progress handler, import visitor, font library
// marker and task manager.
#pragma once

#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Loader/GMvState.h"
#include "Gmv/Kernel/GFile.h"
#include "Gmv/Kernel/GRenderer.h"
#include "Gmv/Kernel/GString.h"

class GMvMovieDef;
class GMvMovieDefImpl;
struct GMvTagInfo;

class GMvParseControl : public GMvState
{
public:
    enum ParseFlags { VerboseParseNone = 0, VerboseParse = 0x1, VerboseParseAction = 0x2,
                      VerboseParseShape = 0x10 };
    explicit GMvParseControl(UInt32 flags = 0) : GMvState(State_ParseControl), Flags(flags) {}
    UInt32 GetParseFlags() const { return Flags; }
    void SetParseFlags(UInt32 flags) { Flags = flags; }
private:
    UInt32 Flags;
};

class GMvRenderConfig : public GMvState
{
public:
    enum RenderFlags
    {
        RF_StrokeMask = 0x3, RF_StrokeHairline = 0x2,
        RF_EdgeAA = 0x10, RF_StrokeHinting = 0x20, RF_NoCulling = 0x100,
        RF_KeepImages = 0x10000, RF_CreateTexturesOnLoadThread = 0x100000
    };

    GMvRenderConfig(GRenderer* renderer, UInt32 renderFlags)
        : GMvState(State_RenderConfig), pRenderer(nullptr), RenderFlags(renderFlags)
    {
        SetRenderer(renderer);
    }
    GMvRenderConfig(UInt32 renderFlags, UInt32 caps0, UInt32 caps1)
        : GMvState(State_RenderConfig), pRenderer(nullptr), RenderFlags(renderFlags)
    {
        Caps[0] = caps0;
        Caps[1] = caps1;
    }
    // Keeps the renderer and copies its capability bits and vertex-format
    // mask (what it reports, with or without a device).
    void SetRenderer(GRenderer* renderer)
    {
        pRenderer = renderer;
        Caps[0] = Caps[1] = 0;
        if (renderer) {
            GRenderer::RenderCaps caps;
            renderer->GetRenderCaps(&caps);
            Caps[0] = caps.CapBits;
            Caps[1] = caps.VertexFormats;
        }
    }
    GRenderer* GetRenderer() const { return pRenderer; }
    UInt32 GetRendererCapBits() const { return Caps[0]; }
    UInt32 GetVertexFormats() const { return Caps[1]; }
    UInt32 GetRenderFlags() const { return RenderFlags; }
    void SetRenderFlags(UInt32 flags) { RenderFlags = flags; }
    float GetMaxCurvePixelError() const { return MaxCurveError; }
    // Kept within [1e-6, 1e6] (a NaN becomes the lower bound).
    void SetMaxCurvePixelError(float error)
    {
        MaxCurveError = !(error >= 1e-6f) ? 1e-6f : (error > 1e6f ? 1e6f : error);
    }
    float GetStrokerAAWidth() const { return StrokeFactor; }

private:
    GPtr<GRenderer> pRenderer;
    float MaxCurveError = 1.0f;
    UInt32 RenderFlags;
    float StrokeFactor = 1.2f;
    UInt32 Caps[2] = {0, 0};
};

// Opens movie and image files by URL. The default opens files of the
// operating system; the engine installs one over its resource system.
class GMvFileOpener : public GMvState
{
public:
    GMvFileOpener() : GMvState(State_FileOpener) {}
    // A counted file with one reference for the caller, or null.
    virtual GFile* OpenFile(const char* url);
    virtual GFile* OpenFileEx(const char* url, GMvLog* log) { return OpenFile(url); }
    virtual SInt64 GetFileModifyTime(const char* url);
};

struct GMvURLInfo;
class GMvURLBuilder : public GMvState
{
public:
    GMvURLBuilder() : GMvState(State_URLBuilder) {}
    virtual void BuildURL(GString* result, const GMvURLInfo& info) = 0;
};

class GMvProgressHandler : public GMvState
{
public:
    struct Info
    {
        GString FileURL;
        UInt32 BytesLoaded, TotalBytes, FrameLoading, TotalFrames;
    };
    GMvProgressHandler() : GMvState(State_ProgressHandler) {}
    virtual void ProgressUpdate(const Info& info) = 0;
    virtual void LoadTagUpdate(const char* fileURL, const GMvTagInfo& tagInfo) {}
};

class GMvImportVisitor : public GMvState
{
public:
    GMvImportVisitor() : GMvState(State_ImportVisitor) {}
    virtual void Visit(GMvMovieDef* parentDef, GMvMovieDef* importDef, const char* importedMovieFilename) = 0;
};

class GMvFontResource;
class GMvSharedState;

// A font a font library found: its resource and the library movie it came
// from, each with one reference the caller releases.
struct GMvFontLibResult
{
    GMvMovieDefImpl* pSourceMovie = nullptr;
    GMvFontResource* pFont = nullptr;
};

// A font library a host installs: with one, imports of "gmvfontlib.swf"
// bind placeholder fonts instead of loading the file, and the font manager
// asks it for fonts by name. This system installs none.
class GMvFontLib : public GMvState
{
public:
    GMvFontLib() : GMvState(State_FontLib) {}
    // True when the library has the font; fills result.
    virtual bool FindFont(GMvFontLibResult* result, const char* name, UInt32 fontFlags, GMvMovieDef* forMovie,
                          GMvSharedState* states)
    {
        return false;
    }
};

class GMvTask;
class GMvTaskManager : public GMvState
{
public:
    GMvTaskManager() : GMvState(State_TaskManager) {}
    // True when the task will run elsewhere.
    virtual bool AddTask(GMvTask* task) = 0;
    virtual bool AbandonTask(GMvTask* task) = 0;
};

// States that have no implementation in this system but are part of the
// binding states and looked up by type.
class GMvGenericState : public GMvState
{
public:
    explicit GMvGenericState(StateType type) : GMvState(type) {}
};
