// The movie definition a host holds and instantiates.
#pragma once

#include "Gmv/Loader/GMvMovieDataDef.h"
#include "Gmv/Loader/GMvState.h"

class GMvMovieRoot;
class GMvMovieDef;

class GMvMovieDef
{
public:
    // Receives each imported movie together with the movie that imports it.
    class ImportVisitor
    {
    public:
        virtual ~ImportVisitor() {}
        virtual void Visit(GMvMovieDef* parentDef, GMvMovieDef* importDef, const char* importedMovieFilename) = 0;
    };
    class ResourceVisitor
    {
    public:
        virtual ~ResourceVisitor() {}
        virtual void Visit(GMvMovieDef* movieDef, GMvResource* resource, int id, const char* exportName) = 0;
    };
    // Bit flags for VisitResources. ResVisit_AllImages (0x6) is Bitmaps and GradientImages
    // together, and ResVisit_AllLocalResources (0xF) is the four local kinds.
    // ResVisit_NestedMovies is a separate high bit that extends the walk into imported movies.
    enum VisitResourceMask
    {
        ResVisit_Fonts = 0x1, ResVisit_Bitmaps = 0x2, ResVisit_GradientImages = 0x4,
        ResVisit_EditTextFields = 0x8, ResVisit_AllImages = 0x6, ResVisit_AllLocalResources = 0xF,
        ResVisit_NestedMovies = 0x8000,
    };
    struct FontSearchInfo
    {
        // Where GetFontResource found a font and in what condition, in the order it searches.
        enum Status { NotFound = 0, FoundInResources = 1, FoundInResourcesNoGlyphs = 2,
                      FoundInResourcesNeedFaux = 3, FoundInImports = 4, FoundInImportsFontLib = 5,
                      FoundInExports = 6 };
        Status SearchStatus = NotFound;
        // The import URLs searched, each once (compared byte for byte), in
        // the order they were first searched.
        std::vector<GString> ImportSearchUrls;
        GString ImportFoundUrl;

        // Linear scan, so each add costs one comparison per URL already stored.
        void AddImportSearchUrl(const GString& url)
        {
            for (const GString& known : ImportSearchUrls)
                if (known == url)
                    return;
            ImportSearchUrls.push_back(url);
        }
    };

    virtual ~GMvMovieDef() {}
    virtual int GetVersion() const = 0;
    virtual unsigned GetLoadingFrame() const = 0;
    virtual float GetWidth() const = 0;
    virtual float GetHeight() const = 0;
    virtual unsigned GetFrameCount() const = 0;
    virtual float GetFrameRate() const = 0;
    virtual GRectF GetFrameRect() const = 0;
    virtual UInt32 GetSWFFlags() const = 0;
    virtual const char* GetFileURL() const = 0;
    virtual void WaitForLoadFinish() const = 0;
    virtual void WaitForFrame(unsigned frame) const = 0;
    virtual UInt32 GetFileAttributes() const = 0;
    virtual unsigned GetMetadata(char* buffer, unsigned size) const = 0;
    virtual const GMvExporterInfo* GetExporterInfo() const = 0;
    // initFirstFrame is passed on to whatever creates the root.
    virtual GMvMovieRoot* CreateInstance(bool initFirstFrame = true) = 0;
    virtual void VisitImportedMovies(ImportVisitor* visitor) = 0;
    virtual void VisitResources(ResourceVisitor* visitor, unsigned visitMask = ResVisit_AllImages) = 0;
    virtual GMvResource* GetResource(const char* exportName) const = 0;
};
