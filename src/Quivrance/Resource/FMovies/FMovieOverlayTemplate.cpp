/*
 * Finds the movie file named by an overlay description and prefers its ".gmv" form when a resource
 * group holds that file. The manager stores the chosen name and the loaded definition on the
 * template.
 */
#include "Quivrance/Resource/FMovies/FMovieOverlayTemplate.h"

#include "Quivrance/Core/XmlNesting.h"

#include "Gmv/Loader/GMvMovieDefImpl.h"

#include <OGRE/OgreResourceGroupManager.h>
#include <tinyxml.h>

namespace qv::resource {

FMovieOverlayTemplate::FMovieOverlayTemplate() = default;

FMovieOverlayTemplate::~FMovieOverlayTemplate() = default;

void FMovieOverlayTemplate::setMovieDef(GMvMovieDefImpl* movieDef) { mMovieDef = movieDef; }

std::string FMovieOverlayTemplate::movieNameOf(const std::string& description, const std::string& source) {
    TiXmlDocument document;
    qv::core::parseXml(document, description, source);
    const TiXmlNode* root = document.FirstChild("fMovieOverlay");
    const TiXmlNode* name = root ? root->FirstChild("flashMovieName") : nullptr;
    if (!name || !name->ToElement()) return std::string();
    const TiXmlNode* text = name->FirstChild();
    // Only the element's first child counts, so an element that starts with a comment yields "".
    return text && text->ToText() ? std::string(text->Value()) : std::string();
}

std::string FMovieOverlayTemplate::gmvCandidateOf(const std::string& name) {
    // "intro.swf" gives "intro.gmv", and "a.b/c" gives "a.gmv", because the last '.' may sit in a
    // folder name.
    const std::size_t dot = name.rfind('.');
    return (dot == std::string::npos ? name : name.substr(0, dot)) + ".gmv";
}

std::string FMovieOverlayTemplate::chooseMovieFile(const std::string& name) {
    const std::string candidate = gmvCandidateOf(name);
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    // The first group that holds the candidate decides; the search does not continue past it.
    for (const std::string& group : groups.getResourceGroups())
        if (groups.resourceExists(group, candidate)) return candidate;
    return name;
}

}  // namespace qv::resource
