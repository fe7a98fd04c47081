// A file OGRE opens is judged by the size it was opened with (a folder
// file's, a zip entry's stated size) before any of it is read, against the
// bound of the kind it is read as, whatever its name; and running out of memory while a script
// is read is said as that script, which is left out, not as the game's
// index (the exception left the group's set-up, and the launch ended
// blaming the index).
#include "ScriptGroups.h"

#include "Platform/Files/DataSizeBounds.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/MediaStreamCheck.h"

#include <Ogre.h>
#include <OgreArchiveFactory.h>
#include <OgreScriptCompiler.h>
#include <gtest/gtest.h>

#include <Overlay/OgreFontManager.h>
#include <Overlay/OgreOverlaySystem.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>

namespace {

using qv::platform::DataKind;

// A stream that states a size and counts the bytes read from it; a starved
// one throws std::bad_alloc when read, as the copy of a script does when
// the memory runs out.
class StatedStream : public Ogre::DataStream {
public:
    StatedStream(const std::string& name, std::uint64_t stated, bool starved, std::uint64_t& bytesRead)
        : Ogre::DataStream(name), starved(starved), bytesRead(bytesRead) {
        mSize = std::size_t(stated);
    }
    size_t read(void* buffer, size_t count) override {
        if (starved) throw std::bad_alloc();
        count = std::min<std::size_t>(count, mSize - position);
        std::memset(buffer, ' ', count);
        position += count;
        bytesRead += count;
        return count;
    }
    void skip(long count) override { position = std::size_t(std::max(0L, long(position) + count)); }
    void seek(size_t to) override { position = to; }
    size_t tell() const override { return position; }
    bool eof() const override { return position >= mSize; }
    void close() override {}

private:
    const bool starved;
    std::uint64_t& bytesRead;
    std::size_t position = 0;
};

struct StatedFile {
    std::uint64_t size;
    bool starved;
};

// A location of such files, by name; fine.material holds a material.
class StatedLocation : public Ogre::Archive {
public:
    StatedLocation(const Ogre::String& name, const Ogre::String& type) : Ogre::Archive(name, type) {}
    static std::map<std::string, StatedFile>& files() {
        static std::map<std::string, StatedFile> held;
        return held;
    }
    static std::uint64_t bytesRead;

    bool isCaseSensitive() const override { return true; }
    void load() override {}
    void unload() override {}
    Ogre::DataStreamPtr open(const Ogre::String& filename, bool) const override {
        if (filename == "fine.material") {
            static const std::string text = "material FineBeside\n{\n}\n";
            return std::make_shared<Ogre::MemoryDataStream>(filename, const_cast<char*>(text.data()), text.size(),
                                                            false, true);
        }
        const auto found = files().find(filename);
        if (found == files().end()) return Ogre::DataStreamPtr();
        return std::make_shared<StatedStream>(filename, found->second.size, found->second.starved, bytesRead);
    }
    Ogre::StringVectorPtr list(bool, bool dirs) const override { return find("*", true, dirs); }
    Ogre::FileInfoListPtr listFileInfo(bool, bool dirs) const override { return findFileInfo("*", true, dirs); }
    Ogre::StringVectorPtr find(const Ogre::String& pattern, bool, bool dirs) const override {
        auto names = std::make_shared<Ogre::StringVector>();
        const Ogre::FileInfoListPtr infos = findFileInfo(pattern, true, dirs);
        for (const Ogre::FileInfo& info : *infos) names->push_back(info.filename);
        return names;
    }
    Ogre::FileInfoListPtr findFileInfo(const Ogre::String& pattern, bool, bool dirs) const override {
        auto infos = std::make_shared<Ogre::FileInfoList>();
        if (dirs) return infos;
        if (Ogre::StringUtil::match("fine.material", pattern))
            infos->push_back(Ogre::FileInfo{this, "fine.material", "", "fine.material", 24, 24});
        for (const auto& [name, file] : files())
            if (Ogre::StringUtil::match(name, pattern))
                infos->push_back(Ogre::FileInfo{this, name, "", name, std::size_t(file.size), std::size_t(file.size)});
        return infos;
    }
    bool exists(const Ogre::String& filename) const override {
        return filename == "fine.material" || files().count(filename) > 0;
    }
    time_t getModifiedTime(const Ogre::String&) const override { return 0; }
};
std::uint64_t StatedLocation::bytesRead = 0;

class StatedLocations : public Ogre::ArchiveFactory {
public:
    const Ogre::String& getType() const override { return type; }
    Ogre::Archive* createInstance(const Ogre::String& name, bool) override {
        return OGRE_NEW StatedLocation(name, type);
    }
    void destroyInstance(Ogre::Archive* location) override { OGRE_DELETE location; }

private:
    const Ogre::String type = "StatedSizes";
};

std::string pastText(const std::string& file, std::uint64_t size, std::uint64_t bound, const std::string& kind) {
    return file + ": it has " + std::to_string(size) + " bytes, more than the " + std::to_string(bound) + " " + kind +
           " may have";
}

// A script one byte past an OGRE script's bound is left out from its
// stated size, none of it read (a material script of 4 MiB of words took
// 30 s and 1.4 GB, a sparse one of 1 GiB 139 s and 5.4 GB); one whose
// reading runs out of memory is said as that script and left out; the
// group's other script is built.
TEST(DataSizeBound, AScriptPastItsBoundOrOutOfMemoryIsLeftOutAndSaidAsItself) {
    qvtest::initialiseScriptGroup("StatedSizesFirst", {});  // the engine's checks
    static StatedLocations locations;
    Ogre::ArchiveManager::getSingleton().addArchiveFactory(&locations);
    const std::uint64_t bound = qv::platform::kOgreScriptBytes;
    StatedLocation::files() = {{"vast.material", {bound + 1, false}}, {"starved.material", {4096, true}}};
    StatedLocation::bytesRead = 0;
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.createResourceGroup("StatedSizes");
    groups.addResourceLocation("stated", "StatedSizes", "StatedSizes");
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(groups.initialiseResourceGroup("StatedSizes"));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find(pastText("vast.material", bound + 1, bound, "an OGRE script") + "; the script is not read"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("starved.material: the memory ran out while reading it (4096 bytes) for OGRE's compiler; "
                          "the script is not read"),
              std::string::npos)
        << errors;
    EXPECT_EQ(errors.find("index"), std::string::npos) << errors;
    EXPECT_EQ(StatedLocation::bytesRead, 0u);
    EXPECT_TRUE(qvtest::materialMade("FineBeside", "StatedSizes"));
    StatedLocation::files().clear();
}

// OGRE's compiler holds many times a script's bytes: memory running out
// in its own parse of a script within the bound (a material library of
// 60 MB under a memory limit) is said as that script, and the group goes on
// with its other scripts; it left the group's set-up, and the launch ended
// "config.archive_path: the game's index cannot be opened (std::bad_alloc)".
class StarvedCompiler : public Ogre::ScriptCompilerListener {
public:
    void preConversion(Ogre::ScriptCompiler*, Ogre::ConcreteNodeListPtr nodes) override {
        for (const Ogre::ConcreteNodePtr& node : *nodes)
            if (node->file == "hungry.material") throw std::bad_alloc();
    }
};

TEST(DataSizeBound, MemoryRunningOutInOgresOwnParseIsSaidAsTheScript) {
    const std::string hungry = "material Hungry\n{\n}\n";
    Ogre::ScriptCompilerManager& compilers = Ogre::ScriptCompilerManager::getSingleton();
    qvtest::initialiseScriptGroup("StarvedParseFirst", {});  // the engine's checks
    Ogre::ScriptCompilerListener* report = compilers.getListener();
    StarvedCompiler starved;
    compilers.setListener(&starved);
    qvtest::ScriptGroupRun run;
    EXPECT_NO_THROW(run = qvtest::initialiseScriptGroup(
                        "StarvedParse", {{{{"hungry.material", hungry}, {"beside.material", "material Beside\n{\n}\n"}}}}));
    compilers.setListener(report);
    EXPECT_NE(run.errors.find("hungry.material: the memory ran out while OGRE's compiler parsed its " +
                              std::to_string(hungry.size()) + " bytes"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(run.errors.find("index"), std::string::npos) << run.errors;
    EXPECT_TRUE(qvtest::materialMade("Beside", "StarvedParse"));
}

// The bytes this process has read from files so far.
std::uint64_t bytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

void writeSparseFile(const std::string& path, std::uint64_t size) {
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(file, 0) << path;
    EXPECT_EQ(::ftruncate(file, off_t(size)), 0) << path;
    ::close(file);
}

constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;

// The data error of a file of a GiB past its kind's bound, named as opened.
std::string pastLine(const std::string& file, DataKind kind, const std::string& said, const std::string& outcome) {
    return "Data error in " + pastText(file, kGiB, qv::platform::sizeBoundOf(kind), said) + "; " + outcome;
}

// Sparse files of a GiB, of names of every kind's extension and none: a
// glsl program's source (`source huge.fs`) and every file it includes
// (`#include "big.h"`) are held to a program source's bound whatever their
// names, refused from their size, none of them read, named as opened; a
// source of 1 GiB named huge.fs took 92 s and 1.86 GB, and only OGRE's
// "Named constants have not been initialised" was said. The same files
// opened for a mesh, a skeleton or a font are held to those kinds' bounds.
TEST(DataSizeBound, EachFileIsHeldToTheBoundOfTheKindItIsReadAs) {
    const char* const extensions[] = {".fs", ".vs", ".h", ".txt", "", ".glsl", ".frag", ".vert", ".mesh",
                                      ".skeleton", ".png", ".jpg", ".scene", ".ttf", ".ogg", ".xml", ".lua"};
    const std::string group = "KindsReadAs";
    const std::string folder = qvtest::scriptGroupFolder(group) + "/0";
    std::filesystem::create_directories(folder);
    qvtest::ScriptLocation location;
    std::string programs;
    for (std::size_t i = 0; i < std::size(extensions); ++i) {
        const std::string n = std::to_string(i);
        writeSparseFile(folder + "/huge" + extensions[i], kGiB);
        writeSparseFile(folder + "/big" + extensions[i], kGiB);
        location.files.push_back({"including" + n + ".frag", "#version 120\n#include \"big" + std::string(extensions[i]) +
                                                                "\"\nvoid main() { gl_FragColor = vec4(1.0); }\n"});
        for (const std::string& source : {"huge" + std::string(extensions[i]), "including" + n + ".frag"})
            programs += "fragment_program Kind" + n + source + " glsl\n{\n source " + source +
                        "\n default_params\n {\n }\n}\n";
    }
    location.files.push_back({"kinds.program", programs});
    const std::uint64_t readBefore = bytesReadSoFar();
    const qvtest::ScriptGroupRun run = qvtest::initialiseScriptGroup(group, {location});
    // The scripts and small sources are read; none of the files of a GiB.
    EXPECT_LT(bytesReadSoFar() - readBefore, std::uint64_t(64) << 20);
    for (const char* extension : extensions) {
        for (const std::string& file : {"huge" + std::string(extension), "big" + std::string(extension)}) {
            EXPECT_NE(run.errors.find(pastLine(file, DataKind::ProgramSource, "a GPU program's source", "OGRE compiles nothing of it\n")),
                      std::string::npos)
                << file << ": " << run.errors;
        }
    }

    // Opened for a mesh, a skeleton or a font, the same names are those kinds'.
    if (!Ogre::FontManager::getSingletonPtr()) new Ogre::OverlaySystem();
    const struct {
        const char* file;
        DataKind kind;
        const char* said;
        const char* outcome;
        std::function<void()> load;
    } opened[] = {
        {"huge.fs", DataKind::Mesh, "a mesh", "the mesh is not loaded", [&] { Ogre::MeshManager::getSingleton().load("huge.fs", group); }},
        {"huge.h", DataKind::Skeleton, "a skeleton", "the skeleton is not loaded",
         [&] { Ogre::SkeletonManager::getSingleton().load("huge.h", group); }},
        {"huge.glsl", DataKind::Font, "a font", "no glyph is made of it", [&] {
             Ogre::FontPtr font = Ogre::FontManager::getSingleton().create("KindsReadAsFont", group);
             font->setType(Ogre::FT_TRUETYPE);
             font->setSource("huge.glsl");
             font->setTrueTypeSize(16);
             font->load();
         }},
    };
    for (const auto& open : opened) {
        qv::core::forgetReportedLines();
        const std::uint64_t before = bytesReadSoFar();
        testing::internal::CaptureStderr();
        try {
            open.load();
        } catch (const Ogre::Exception&) {
            // The load stops, or OGRE fails on the empty font.
        }
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find(pastLine(open.file, open.kind, open.said, open.outcome)), std::string::npos) << errors;
        EXPECT_LT(bytesReadSoFar() - before, std::uint64_t(1) << 20) << open.file;
    }
    std::filesystem::remove_all(qvtest::scriptGroupFolder(group));
}

// The other kinds OGRE opens, one byte past their bounds: refused from the
// stated size, none read, named with its size and bound; a program's source
// and a font are handed on empty, the others' loads stop. At the bound, the size alone
// refuses nothing.
TEST(DataSizeBound, MediaProgramsAndScenesPastTheirBoundsAreRefusedUnread) {
    const struct {
        const char* file;
        DataKind kind;
        const char* said;
        bool loadStops;
    } kinds[] = {
        {"vast.mesh", DataKind::Mesh, "a mesh", true},
        {"vast.skeleton", DataKind::Skeleton, "a skeleton", true},
        {"vast.scene", DataKind::Scene, "a scene", true},
        {"vast.glsl", DataKind::ProgramSource, "a GPU program's source", false},
        {"vast.frag", DataKind::ProgramSource, "a GPU program's source", false},
        {"vast.ttf", DataKind::Font, "a font", false},
        {"Vast.OTF", DataKind::Font, "a font", false},
    };
    for (const auto& kind : kinds) {
        const std::uint64_t bound = qv::platform::sizeBoundOf(kind.kind);
        std::uint64_t read = 0;
        Ogre::DataStreamPtr stream = std::make_shared<StatedStream>(kind.file, bound + 1, false, read);
        qv::core::forgetReportedLines();
        testing::internal::CaptureStderr();
        bool stopped = false;
        try {
            qv::loader::checkOpenedMedia(kind.file, stream);
        } catch (const Ogre::Exception& error) {
            stopped = true;
            EXPECT_NE(error.getDescription().find(pastText(kind.file, bound + 1, bound, kind.said)), std::string::npos)
                << error.getDescription();
        }
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(stopped, kind.loadStops) << kind.file;
        EXPECT_EQ(read, 0u) << kind.file;
        if (kind.kind != DataKind::Scene) {  // the scene's loader says it, as the scene's
            EXPECT_NE(errors.find(pastText(kind.file, bound + 1, bound, kind.said)), std::string::npos)
                << kind.file << ": " << errors;
        }
        if (!kind.loadStops) {
            EXPECT_EQ(stream->size(), 0u) << kind.file;
        }
        EXPECT_EQ(qv::platform::sizePastBoundText(bound, kind.kind), "") << kind.file;
    }
}

}  // namespace

// Each kind is held to its own figure and said by its own words: the table
// is read by kind, so a row out of the enumeration's order lends no kind
// another's bound.
TEST(DataSizeBound, EachKindIsHeldToItsOwnFigure) {
    using qv::platform::DataKind;
    const struct {
        DataKind kind;
        std::uint64_t bytes;
        const char* named;
    } kinds[] = {
        {DataKind::OgreScript, qv::platform::kOgreScriptBytes, "an OGRE script"},
        {DataKind::ProgramSource, qv::platform::kProgramSourceBytes, "a GPU program's source"},
        {DataKind::Scene, qv::platform::kSceneBytes, "a scene"},
        {DataKind::LanguageFile, qv::platform::kLanguageFileBytes, "a language file"},
        {DataKind::LuaScript, qv::platform::kLuaScriptBytes, "a Lua script"},
        {DataKind::Description, qv::platform::kDescriptionBytes, "a description"},
        {DataKind::Index, qv::platform::kIndexBytes, "an index"},
        {DataKind::Save, qv::platform::kSaveFileBytes, "a save"},
        {DataKind::Mesh, qv::platform::kMeshBytes, "a mesh"},
        {DataKind::Skeleton, qv::platform::kSkeletonBytes, "a skeleton"},
        {DataKind::Font, qv::platform::kFontBytes, "a font"},
        {DataKind::ZipEntry, qv::platform::kZipEntryBytes, "a zip entry"},
        {DataKind::Movie, qv::platform::kMovieDataBytes, "a movie's data"},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.named);
        EXPECT_EQ(qv::platform::sizeBoundOf(kind.kind), kind.bytes);
        EXPECT_EQ(qv::platform::sizePastBoundText(kind.bytes, kind.kind), "");
        EXPECT_NE(qv::platform::sizePastBoundText(kind.bytes + 1, kind.kind).find(kind.named), std::string::npos);
    }
}
