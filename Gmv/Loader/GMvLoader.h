// Entry of movie loading: the host creates one loader with a file opener,
// zlib and JPEG support, installs further states, and asks for movies.
#pragma once

#include "Gmv/Loader/GMvLoadStates.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Loader/GMvResourceLib.h"
#include "Gmv/Kernel/GFile.h"

#include <list>

class GMvPNGState;
class GMvLoaderTask;
class GImage;
class GImageInfo;
class GMvImageLoader;

class GMvLoader : public GMvSharedState, public GFileConstants
{
public:
    enum LoadFlags
    {
        LoadWaitCompletion = 0x1,
        LoadWaitFrame1 = 0x2,
        LoadOrdered = 0x10,
        LoadOnThread = 0x40,
        LoadKeepBindData = 0x80,
        LoadImageFiles = 0x10000,
        LoadDisableSWF = 0x80000,
        LoadDisableImports = 0x100000,
        LoadQuietOpen = 0x200000,
        LoadImportBindsFirst = 0x20,
    };
    enum FileFormatType
    {
        File_Unopened = 0, File_Unknown = 1, File_SWF = 2, File_GMV = 3,
        File_JPEG = 10, File_PNG = 11, File_GIF = 12, File_TGA = 13, File_DDS = 14,
    };

    GMvLoader(GMvFileOpener* fileOpener = nullptr, GMvZlibSupport* zlib = nullptr,
              GMvJpegSupport* jpeg = nullptr);
    ~GMvLoader() override;

    GMvSharedStateImpl* GetSharedImpl() const override;
    virtual bool CheckTagLoader(int tagType) const;

    // A bound movie definition with one reference for the caller, or null.
    GMvMovieDefImpl* CreateMovie(const char* url, UInt32 loadFlags = 0);

    GMvLoaderImpl* GetLoaderImpl() const { return pImpl; }
    GMvResourceLib* GetResourceLib() const { return pStrongResourceLib; }

private:
    GMvLoaderImpl* pImpl;  // counted
    GMvResourceLib* pStrongResourceLib;  // counted
};

class GMvLoaderImpl : public GRefCountBase<GMvLoaderImpl>, public GMvSharedState,
                      public GFileConstants, public GMvLogBase<GMvLoaderImpl>
{
public:
    explicit GMvLoaderImpl(GMvResourceLib* lib);
    ~GMvLoaderImpl() override;

    using GRefCountBase<GMvLoaderImpl>::AddRef;
    using GRefCountBase<GMvLoaderImpl>::Release;

    GMvSharedStateImpl* GetSharedImpl() const override { return pStateBag; }
    GMvResourceWeakLib* GetWeakLib() const { return pWeakResourceLib; }
    GMvLog* GetLog() const;
    bool IsVerboseParse() const { return false; }

    // The road from a URL to a bound definition (with one reference), or null.
    static GMvMovieDefImpl* CreateMovieFromLoadStates(GMvLoadStates* ls, const GMvURLInfo& urlInfo,
                                                      UInt32 loadFlags, GMvMovieDefImplStack* importStack);
    static GMvMovieDefImpl* BindMovieDef(GMvLoadStates* ls, GMvMovieDataDef* data, UInt32 loadFlags,
                                         GMvMovieBindProcess** bindProcess, GMvMovieDefImplStack* importStack);
    static GMvMovieDefImpl* FinishMovieDef(GMvMovieDefImpl* def, GMvMovieBindProcess* bp, GMvLoadStates* ls,
                                           UInt32 loadFlags, GMvMovieDefImplStack* importStack);
    static int DetectFileFormat(GFile* file);
    static GImage* LoadBuiltinImage(GFile* file, int format, int use, GMvLog* log,
                                    GMvJpegSupport* jpeg, GMvPNGState* png);

    // The placeholder shown for user images that cannot be loaded.
    static GImageInfo* CreatePlaceholderImage();
    // A new image resource (use 1) for a user image URL; the placeholder
    // when the image loader is missing or gives nothing.
    static GMvResource* LoadUserImage(const char* url, GMvImageLoader* imageLoader, GMvLog* log);

    void RegisterLoadProcess(GMvLoaderTask* task);
    void UnRegisterLoadProcess(GMvLoaderTask* task);

private:
    GPtr<GMvSharedStateImpl> pStateBag;
    GPtr<GMvResourceWeakLib> pWeakResourceLib;
    GLock LoadProcessesLock;
    std::list<GMvLoaderTask*> LoadProcesses;
};
