#pragma once
// A movie-overlay template (resource type 14, "FMovieOverlay"): the movie
// definition loaded from the file its description names, shared by every
// overlay made from it, and the viewport those overlays start with.
//
// The description is XML: the root element "fMovieOverlay" holds the
// element "flashMovieName", whose text names the movie file. The file used
// is the name with the extension ".gmv" when some resource group holds
// that, else the name itself.

#include <string>

#include "Gmv/Kernel/GPtr.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Core/ResourceAlloc.h"

class GMvMovieDefImpl;

namespace qv::resource {

class FMovieOverlayTemplate : public qv::core::ReferenceCounted<FMovieOverlayTemplate>, public ResourceAlloc {
public:
    FMovieOverlayTemplate();
    ~FMovieOverlayTemplate() override;

    // Null until loaded, or when the file could not be loaded.
    GMvMovieDefImpl* movieDef() const { return mMovieDef.GetPtr(); }
    void setMovieDef(GMvMovieDefImpl* movieDef);  // takes a reference
    const std::string& fileName() const { return mFileName; }
    void setFileName(const std::string& fileName) { mFileName = fileName; }

    // The viewport of new overlays, fractions of the window from the top-left.
    float x = 0, y = 0, width = 1, height = 1;

    // The movie name of a description: the text of "flashMovieName" under
    // the root "fMovieOverlay"; "" when either is missing or has no text.
    static std::string movieNameOf(const std::string& description, const std::string& source);
    // The name with its extension (everything from the last '.') replaced
    // by ".gmv", or ".gmv" appended when it has no '.'.
    static std::string gmvCandidateOf(const std::string& name);
    // The candidate when one of OGRE's resource groups holds it, else name.
    static std::string chooseMovieFile(const std::string& name);

private:
    GPtr<GMvMovieDefImpl> mMovieDef;
    std::string mFileName;
};

}  // namespace qv::resource
