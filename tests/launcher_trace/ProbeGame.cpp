#include "launcher_trace/ProbeGame.h"

#include <fstream>
#include <regex>
#include <set>
#include <stdexcept>

#include "launcher_trace/GameFileKinds.h"
#include "tools/ArchiveBuilder/ArchivePacker.h"
#include "tools/ArchiveBuilder/ZipWriter.h"
#include "tools/DemoAssets/DemoCharacter.h"
#include "tools/DemoMedia/DemoBoxMesh.h"
#include "tools/MediaWriters/DdsWriter.h"
#include "tools/MediaWriters/OggWriter.h"
#include "tools/MediaWriters/VideoWriter.h"
#include "tools/SwfWriter/SwfWriter.h"
#include "tools/TextureWriters/JpegWriter.h"
#include "tools/TextureWriters/PictureWriters.h"

namespace fs = std::filesystem;

namespace launchertrace {

namespace {

constexpr int zipCount = 6;

void writeBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string smallPng() {
    qv::tools::PngHeader header;
    header.width = header.height = 4;
    return qv::tools::png(header, qv::tools::pngDeflated(qv::tools::pngRows(header), 9));
}

std::string materialOf(const std::string& name, const std::string& pass) {
    return "material " + name + "\n{\n    technique\n    {\n        pass\n        {\n" + pass + "        }\n    }\n}\n";
}

std::string textureMaterialOf(const std::string& name, const std::string& texture) {
    return materialOf(name, "            texture_unit\n            {\n                texture " + texture +
                                "\n            }\n");
}

std::string programMaterialOf(const std::string& name, const std::string& vertex, const std::string& fragment) {
    return materialOf(name, "            vertex_program_ref " + vertex +
                                "\n            {\n                param_named_auto worldViewProj "
                                "worldviewproj_matrix\n            }\n            fragment_program_ref " +
                                fragment + "\n            {\n            }\n");
}

// What each round reads anew, the textures of materials it has not set
// before: a picture of each format, one in media/shelf, four in each zip
// (reading six zips in turn reopens each, the game keeping five open), and
// a GLSL program pair including a shared file; rounds.material and
// rounds.program declare them.
void writeRoundMedia(const fs::path& media, const fs::path& zips) {
    std::string materials, programs;
    std::vector<qv::tools::ZipWriter> zipped(zipCount);
    for (int round = 1; round <= probeRounds; ++round) {
        const std::string r = std::to_string(round);
        writeBytes(media / ("pic" + r + ".png"), smallPng());
        writeBytes(media / ("pic" + r + ".jpg"), qv::tools::jpegOf(qv::tools::JpegForm{}, unsigned(round)));
        qv::tools::writeDds((media / ("pic" + r + ".dds")).string(), 4, 4, [round](int x, int y) {
            return qv::tools::Rgba{std::uint8_t(x * 60), std::uint8_t(y * 60), std::uint8_t(round * 20), 255};
        });
        writeBytes(media / ("pic" + r + ".bmp"), qv::tools::bmp(4, 4));
        writeBytes(media / ("pic" + r + ".tga"), qv::tools::tga(4, 4, false));
        writeBytes(media / "shelf" / ("shelfpic" + r + ".png"), smallPng());
        for (const char* format : {"png", "jpg", "dds", "bmp", "tga"})
            materials += textureMaterialOf("Probe/Picture" + r + "_" + format, "pic" + r + "." + format);
        materials += textureMaterialOf("Probe/Shelf" + r, "shelfpic" + r + ".png");
        for (const char* turn : {"a", "b", "c", "d"}) {
            for (int zip = 1; zip <= zipCount; ++zip) {
                const std::string name = std::to_string(zip) + "_" + r + turn;
                zipped[std::size_t(zip - 1)].add("zpic" + name + ".png", smallPng());
                materials += textureMaterialOf("Probe/Zip" + name, "zpic" + name + ".png");
            }
        }
        programs += "vertex_program Probe/Vertex" + r + " glsl\n{\n    source prog" + r + ".vert\n}\n" +
                    "fragment_program Probe/Fragment" + r + " glsl\n{\n    source prog" + r + ".frag\n}\n";
        materials += programMaterialOf("Probe/Program" + r, "Probe/Vertex" + r, "Probe/Fragment" + r);
        writeBytes(media / ("prog" + r + ".vert"),
                   "#version 120\nuniform mat4 worldViewProj;\n"
                   "void main() { gl_Position = worldViewProj * gl_Vertex; }\n");
        writeBytes(media / ("prog" + r + ".frag"), "#version 120\n#include \"probeCommon.glsl\"\n"
                                                   "void main() { gl_FragColor = probeColour(" + r + ".0); }\n");
    }
    writeBytes(media / "probeCommon.glsl", "vec4 probeColour(float k) { return vec4(k / 8.0, 0.5, 0.2, 1.0); }\n");
    writeBytes(media / "rounds.material", materials);
    writeBytes(media / "rounds.program", programs);
    for (int zip = 1; zip <= zipCount; ++zip)
        writeBytes(zips / ("z" + std::to_string(zip) + ".zip"),
                   qv::tools::scrambleBytes(zipped[std::size_t(zip - 1)].bytes()));
}

void writeVideo(const fs::path& path) {
    fs::create_directories(path.parent_path());
    qv::tools::VideoSpec spec;
    spec.width = 32;
    spec.height = 24;
    spec.frameCount = 5;
    spec.paint = [](int frame, qv::tools::VideoPicture& picture) {
        picture.fill(std::uint8_t(60 + frame * 20), 128, 128);
    };
    qv::tools::writeVideo(path.string(), spec);
}

// A play list FFmpeg takes for HLS whatever the file's name, naming a
// video by its absolute path.
std::string hlsPlayList(const fs::path& video) {
    return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:1.0,\n" +
           video.string() + "\n#EXT-X-ENDLIST\n";
}

// A movie whose first frame loads child.swf into level 1 and vars.txt into
// its root, and which loops: each loop loads them again.
void writeMovies(const fs::path& media) {
    using qv::swf::ActionAssembler;
    using V = ActionAssembler::Value;
    const auto movie = [](uint16_t frames) {
        qv::swf::MovieWriter writer(qv::swf::Signature::Fws, 8);
        writer.SetFrameRect({0, 2000, 0, 2000}).SetFrameRate(uint16_t(30 << 8)).SetFrameCount(frames);
        return writer;
    };
    ActionAssembler loads;
    loads.GetUrl("child.swf", "_level1");
    loads.Push({V::Str("vars.txt"), V::Int(1), V::Str("_root")}).Op(qv::swf::aGetVariable);
    loads.PushString("loadVariables").Op(qv::swf::aCallMethod).Op(qv::swf::aPop);
    qv::swf::MovieWriter probe = movie(2);
    probe.Add(qv::swf::kDoAction, qv::swf::tags::DoAction(loads.End().Finish())).ShowFrame().ShowFrame().End();
    ActionAssembler child;
    child.Push({V::Str("childLoaded"), V::Bool(true)}).Op(qv::swf::aSetVariable);
    qv::swf::MovieWriter loaded = movie(1);
    loaded.Add(qv::swf::kDoAction, qv::swf::tags::DoAction(child.End().Finish())).ShowFrame().End();
    if (!qv::swf::WriteFile((media / "probe.swf").string(), probe.Build()) ||
        !qv::swf::WriteFile((media / "child.swf").string(), loaded.Build()))
        throw std::runtime_error("cannot write the movies in " + media.string());
}

// Packages of no item, each linked once: in the packed game each is a zip.
void writePackages(const fs::path& folder) {
    std::string index = "<resources>\n  <quivrance>\n";
    for (int k = 1; k <= probeRounds * packagesPerRound; ++k) {
        const std::string name = "Pack" + std::to_string(k);
        index += "    <package identifier=\"" + name + "\" path=\"" + name + ".package.xml\"/>\n";
        writeBytes(folder / (name + ".package.xml"), "<package>\n</package>\n");
    }
    writeBytes(folder / "index.xml", index + "  </quivrance>\n</resources>\n");
}

// The intro's videos and the loading screen's video and picture, in
// the folders of the 4:3 layout the game's window takes.
void writeScreens(const fs::path& game) {
    const fs::path videos = game / "Videos" / "Fullscreen" / "4_3";
    for (const char* video : {"VID_003_Pelagon_4_3.bik", "VID_002_Tamsel_4_3.bik", "VID_004_Halvorn_4_3.bik",
                              "VID_005_Legals_4_3.bik", "VID_006_Loading_4_3.bik"})
        writeVideo(videos / video);
    fs::create_directories(game / "Textures" / "Loading");
    qv::tools::writeDds((game / "Textures" / "Loading" / "IMG_006_Loading_4_3.tga.dds").string(), 8, 8,
                        [](int, int) { return qv::tools::Rgba{40, 40, 40, 255}; });
}

// The outside folder holds each swapped name's file (or folder), so that a
// link swapped in leads to a file of the same kind.
void writeOutsideTwins(const ProbeGame& game) {
    for (const SwappedName& name : game.swapped) {
        fs::create_directories((game.outside / name.path).parent_path());
        fs::copy(game.folder / name.path, game.outside / name.path,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
}

std::string relativeName(const fs::path& path, const fs::path& folder) {
    return path.lexically_relative(folder).generic_string();
}

// The round that alone reads a file: a round's pictures and program, the
// packages it links.
int roundOf(const std::string& name) {
    static const std::regex roundFiles("media/(pic|prog)([0-9]+)\\..*");
    static const std::regex packages("(packages/)?Pack([0-9]+)\\.(package\\.xml|zip)");
    std::smatch match;
    if (std::regex_match(name, match, roundFiles)) return std::stoi(match[2]);
    if (std::regex_match(name, match, packages)) return (std::stoi(match[2]) - 1) / packagesPerRound + 1;
    return 0;
}

SwappedName swappedName(const std::string& name, SwappedName::From from) {
    const Kind kind = kindOf(name);
    const bool readAlone = kind == Kind::Language || kind == Kind::Zip || kind == Kind::PackageZip ||
                           kind == Kind::Video || kind == Kind::Picture;
    return {name, from, readAlone ? 2u : 4u, roundOf(name)};
}

// Each file of the game but those kept and those of media/shelf, which is
// swapped whole: from the launch on those the start goes on without when
// they are refused (the intro's videos, the language files), the others
// once the game runs (a script refused at start-up is passed over, and the
// rounds would miss what it defines).
std::vector<SwappedName> swappedFiles(const fs::path& folder, const std::set<std::string>& kept) {
    std::vector<SwappedName> swapped;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = relativeName(entry.path(), folder);
        if (kept.count(name) || name.compare(0, 12, "media/shelf/") == 0) continue;
        const bool atStart = kindOf(name) == Kind::Language || name.compare(0, 7, "Videos/") == 0;
        swapped.push_back(swappedName(name, atStart ? SwappedName::From::Launch : SwappedName::From::Running));
    }
    return swapped;
}

}  // namespace

ProbeGame writePlainGame(const fs::path& fixture, const fs::path& scratch) {
    ProbeGame game{scratch / "game", scratch / "outside", {}};
    fs::create_directories(game.folder);
    fs::create_directories(game.outside);
    fs::copy(fixture, game.folder, fs::copy_options::recursive);
    const fs::path media = game.folder / "media";
    writeBytes(media / "spark.png", smallPng());
    writeRoundMedia(media, game.folder / "zips");
    std::string error;
    if (!qv::tools::writeDemoCharacter(media.string(), error)) throw std::runtime_error(error);
    qv::tools::writeDemoBoxMesh(media.string(), "box.mesh", "Probe/Box");
    qv::tools::writeOggTone((media / "knock.ogg").string(), 1, 22050, 0.2);
    qv::tools::writeOggTone((media / "tune.ogg").string(), 2, 22050, 0.5);
    writeVideo(media / "clip.bik");
    writeVideo(game.outside / "secret.ts");
    writeBytes(media / "playlist.bik", hlsPlayList(game.outside / "secret.ts"));
    writeMovies(media);
    writeScreens(game.folder);
    writePackages(game.folder / "packages");

    // Not swapped: what the start cannot do without (the start script, the
    // indexes, main) and the play list naming the outside video.
    game.swapped = swappedFiles(game.folder, {"start.lua", "index.xml", "main.lua", "descriptions/index.xml",
                                              "packages/index.xml", "media/playlist.bik"});
    // A folder on the way to a picture.
    game.swapped.push_back(swappedName("media/shelf", SwappedName::From::Running));
    writeOutsideTwins(game);
    return game;
}

ProbeGame writePackedGame(const ProbeGame& plain, const fs::path& scratch) {
    ProbeGame game{scratch / "game", scratch / "outside", {}};
    fs::create_directories(game.outside);
    if (qv::tools::packIndex((plain.folder / "index.xml").string(), game.folder.string()) != 0)
        throw std::runtime_error("ArchiveBuilder's packing of " + plain.folder.string() + " failed");
    fs::copy_file(plain.folder / "start.lua", game.folder / "start.lua");
    for (const char* screens : {"Videos", "Textures"})
        fs::copy(plain.folder / screens, game.folder / screens, fs::copy_options::recursive);
    game.swapped = swappedFiles(game.folder, {"start.lua", "index.xml", "media/playlist.bik"});
    // The packed play list names this outside folder's video.
    writeVideo(game.outside / "secret.ts");
    writeBytes(game.folder / "media" / "playlist.bik", hlsPlayList(game.outside / "secret.ts"));
    writeOutsideTwins(game);
    return game;
}

}  // namespace launchertrace
