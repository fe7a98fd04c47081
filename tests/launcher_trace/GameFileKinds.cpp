/*
 * Sorts a path of the game's folder into a kind, by its last name lowercased, and names each kind
 * in the plural for a report. kindOf tries whole names before extensions, and narrow tests before
 * wide ones: index.xml before the xml test, texts_ scripts before other Lua, and the movie's own
 * files before swf. The first test that matches decides.
 */
#include "launcher_trace/GameFileKinds.h"

#include <algorithm>
#include <cctype>

namespace launchertrace {

namespace {

// Each char goes through unsigned char, since std::tolower is undefined for negative values other
// than EOF.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

}  // namespace

const char* kindName(Kind kind) {
    switch (kind) {
        case Kind::Index: return "indexes";
        case Kind::Description: return "descriptions";
        case Kind::LuaScript: return "Lua scripts";
        case Kind::OgreScript: return "OGRE scripts";
        case Kind::Program: return "GLSL programs";
        case Kind::Picture: return "pictures";
        case Kind::Mesh: return "meshes";
        case Kind::Skeleton: return "skeletons";
        case Kind::Sound: return "sounds";
        case Kind::Video: return "videos";
        case Kind::Movie: return "movies";
        case Kind::MovieFile: return "files a movie loads";
        case Kind::Language: return "language files";
        case Kind::Zip: return "zips";
        case Kind::PackageZip: return "package zips";
        // Other falls out of the switch, so the one return below serves it and any value the
        // switch does not name.
        case Kind::Other: break;
    }
    return "other files";
}

Kind kindOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // Only the last name decides, so a folder called "meshes.zip" does not make its files zips;
    // lowercasing lets "Index.XML" match.
    const std::string name = lowerCase(slash == std::string::npos ? path : path.substr(slash + 1));
    const std::size_t dot = name.rfind('.');
    // The text after the last dot, or empty when there is none: "a.tar.ogg" gives "ogg", "README"
    // gives "".
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    // This comes before the xml test below, which would otherwise count the index as a
    // description.
    if (name == "index.xml") return Kind::Index;
    // The packed game's package zips lie at its top, beside its General.zip.
    if (extension == "zip")
        return slash == std::string::npos && name != "general.zip" && name != "orphans.zip" ? Kind::PackageZip
                                                                                             : Kind::Zip;
    // If the name is shorter than six chars, the compare is unequal and no match follows;
    // "texts_fr.lua" is Language, "main.lua" falls to LuaScript.
    if (name.compare(0, 6, "texts_") == 0 && extension == "lua") return Kind::Language;
    if (extension == "lua") return Kind::LuaScript;
    // What the probe game's movie loads.
    if (name == "child.swf" || name == "vars.txt") return Kind::MovieFile;
    if (extension == "swf") return Kind::Movie;
    // A ".program" file holds OGRE program declarations, not GLSL source, so it is an OGRE script
    // here.
    for (const char* script : {"material", "particle", "overlay", "compositor", "program", "fontdef"})
        if (extension == script) return Kind::OgreScript;
    for (const char* program : {"glsl", "vert", "frag"})
        if (extension == program) return Kind::Program;
    for (const char* picture : {"png", "jpg", "jpeg", "dds", "bmp", "tga"})
        if (extension == picture) return Kind::Picture;
    if (extension == "mesh") return Kind::Mesh;
    if (extension == "skeleton") return Kind::Skeleton;
    if (extension == "ogg") return Kind::Sound;
    if (extension == "bik" || extension == "ts") return Kind::Video;
    // This is last among the XML tests, since index.xml was taken above.
    if (extension == "xml" || extension == "xsd" || extension == "scene") return Kind::Description;
    return Kind::Other;
}

}  // namespace launchertrace
