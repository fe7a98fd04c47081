// Every script OGRE parses is checked as the very file OGRE reads; one that
// OGRE's parser would throw on, or whose objects nest too deep for OGRE's
// compiler, is a data error and left out, and the group's other scripts are
// built.
#include "ScriptGroups.h"

#include "Quivrance/Loader/Checks/OgreScriptOutline.h"

#include <Ogre.h>
#include <OgreArchiveFactory.h>
#include <Overlay/OgreOverlayManager.h>
#include <Overlay/OgreOverlaySystem.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

const char* const kGoodScript = "material Good@\n{\n}\n";

std::string named(std::string text, const std::string& name) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) text.replace(at, 1, name);
    return text;
}

// Two locations holding a script of the same name: OGRE parses both, and
// each is checked (a brace missing in the second used to go unsaid). But
// OGRE's overlay manager parses one overlay script of a stream's name (the
// entry's name in a zip, the file's as OGRE names it in a folder), the
// first, in any group: another is not said.
TEST(ScriptTextCheck, ScriptsOfOneNameInTwoLocationsAreEachChecked) {
    if (!Ogre::OverlayManager::getSingletonPtr()) new Ogre::OverlaySystem();
    for (bool packed : {false, true}) {
        const std::string group = packed ? "TwicePacked" : "TwicePlain";
        const std::string first = named("material First@\n{\n}\n}\n", group);
        const std::string second = named("material Second@\n{\n    technique\n    {\n    }\n", group);
        const std::string overlay = "twice" + group + ".overlay";
        const qvtest::ScriptGroupRun run = qvtest::initialiseScriptGroup(
            group, {{{{"twice.material", first}, {overlay, named("overlay First@\n{\n}\n", group)}}, packed},
                    {{{"twice.material", second}, {overlay, named("overlay Second@\n{\n}\n}\n", group)}}, packed}});
        EXPECT_NE(run.errors.find("twice.material: line 4: this '}' closes no '{'; nothing after it is read\n"),
                  std::string::npos)
            << run.errors;
        EXPECT_NE(run.errors.find("twice.material: line 2: the object opened here is never closed"), std::string::npos)
            << run.errors;
        EXPECT_TRUE(qvtest::materialMade("First" + group, group));
        EXPECT_FALSE(qvtest::materialMade("Second" + group, group));
        EXPECT_TRUE(Ogre::OverlayManager::getSingleton().getByName("First" + group));
        EXPECT_FALSE(Ogre::OverlayManager::getSingleton().getByName("Second" + group));
        EXPECT_EQ(run.errors.find(overlay), std::string::npos) << run.errors;
    }
}

// Each form OGRE's parser throws on: the script is left out, said with its
// line, and the group's other script is built.
TEST(ScriptTextCheck, AScriptOgresParserThrowsOnIsLeftOutWithItsLine) {
    const std::string needsSet = "'set' needs a variable and its value (set $name value); the script is not read";
    const std::string needsImport =
        "'import' needs what it imports and the script it imports it from (import * from \"other.material\"); the "
        "script is not read";
    struct Form {
        const char* what;
        const char* text;
        std::string problem;
    };
    const Form forms[] = {
        {"'set $x' ending the script", "material @\n{\n}\n\nset $x", "line 5: " + needsSet},
        {"'set' alone", "set\nmaterial @\n{\n}\n", "line 1: " + needsSet},
        {"'set' without a variable", "set x y\nmaterial @\n{\n}\n", "line 1: " + needsSet},
        {"'set $x' at a line's end", "set $x\nmaterial @\n{\n}\n", "line 1: " + needsSet},
        {"'import' alone", "material @\n{\n}\nimport", "line 4: " + needsImport},
        {"'import' without a source", "import * from\nmaterial @\n{\n}\n", "line 1: " + needsImport},
        // OGRE would read past the end of the script's words.
        {"'import' with its target last", "material @\n{\n}\nimport *", "line 4: " + needsImport},
        {"':' without a name", "material @ :\n{\n}\n",
         "line 1: ':' needs the name of the object inherited from; the script is not read"},
    };
    int index = 0;
    for (const Form& form : forms) {
        const std::string group = "ParseThrows" + std::to_string(index++);
        const qvtest::ScriptLocation location{
            {{"thrown.material", named(form.text, group)}, {"good.material", named(kGoodScript, group)}}};
        qvtest::ScriptGroupRun run;
        EXPECT_NO_THROW(run = qvtest::initialiseScriptGroup(group, {location})) << form.what;
        EXPECT_NE(run.errors.find("thrown.material: " + form.problem + "\n"), std::string::npos)
            << form.what << "\n" << run.errors;
        EXPECT_FALSE(qvtest::materialMade(group, group)) << form.what;
        EXPECT_TRUE(qvtest::materialMade("Good" + group, group)) << form.what;
    }
}

// A variable whose value OGRE cannot put in its place would throw where it
// is used: it is not set (its uses are OGRE's own "undefined variable"), and
// the script is built.
TEST(ScriptTextCheck, AVariableOgreCannotExpandIsNotSet) {
    const std::string group = "UnusableVariable";
    const qvtest::ScriptGroupRun run = qvtest::initialiseScriptGroup(
        group, {{{{"variable.material",
                   "set $v \"1 0:0\"\nset $w \"0.5 0.5 0.5\"\nmaterial Colours\n{\n    technique\n    {\n"
                   "        pass\n        {\n            ambient $v\n            diffuse $w\n        }\n    }\n"
                   "}\n"}}}});
    EXPECT_NE(run.errors.find("variable.material: line 1: the value of $v holds a ':', which OGRE cannot put in its "
                              "place; $v is not set\n"),
              std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("variable.material: line 9: undefined variable: $v\n"), std::string::npos) << run.errors;
    Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName("Colours", group);
    ASSERT_TRUE(material);
    EXPECT_EQ(material->getTechnique(0)->getPass(0)->getDiffuse(), Ogre::ColourValue(0.5f, 0.5f, 0.5f));
}

std::string nested(const std::string& open, const std::string& close, int depth) {
    std::string text;
    for (int level = 0; level < depth; ++level) text += open;
    for (int level = 0; level < depth; ++level) text += close;
    return text;
}

// Objects nest as deep as the bound, and OGRE's compiler takes them on this
// thread's stack; one level more is refused before OGRE reads the script
// (30,000 levels overflowed the stack).
TEST(ScriptTextCheck, ObjectsNestAtMostToTheBound) {
    if (!Ogre::OverlayManager::getSingletonPtr()) new Ogre::OverlaySystem();
    const int bound = qv::loader::kMaxScriptNesting;
    // A material's objects, and an overlay's containers, each in a container.
    const auto material = [](const std::string& name, int depth) {
        return "material " + name + "\n{\n" + nested("technique\n{\n", "}\n", depth - 1) + "}\n";
    };
    const auto overlay = [](const std::string& name, int depth) {
        std::string open;
        for (int level = 1; level < depth; ++level)
            open += "container Panel(" + name + std::to_string(level) + ")\n{\n";
        return "overlay " + name + "\n{\n" + open + nested("", "}\n", depth - 1) + "}\n";
    };
    const qvtest::ScriptGroupRun run = qvtest::initialiseScriptGroup(
        "DeepScripts", {{{{"deepest.material", material("Deepest", bound)},
                          {"deepest.overlay", overlay("DeepestOverlay", bound)},
                          {"deeper.material", material("Deeper", bound + 1)},
                          {"deeper.overlay", overlay("DeeperOverlay", bound + 1)},
                          {"crashing.material", material("Crashing", 30000)},
                          {"good.material", named(kGoodScript, "Deep")}}}});
    EXPECT_TRUE(qvtest::materialMade("Deepest", "DeepScripts"));
    EXPECT_TRUE(Ogre::OverlayManager::getSingleton().getByName("DeepestOverlay"));
    EXPECT_TRUE(Ogre::OverlayManager::getSingleton().hasOverlayElement("DeepestOverlay" + std::to_string(bound - 1)));
    for (const char* name : {"Deeper", "Crashing"}) EXPECT_FALSE(qvtest::materialMade(name, "DeepScripts"));
    EXPECT_FALSE(Ogre::OverlayManager::getSingleton().getByName("DeeperOverlay"));
    EXPECT_TRUE(qvtest::materialMade("GoodDeep", "DeepScripts"));
    // The '{' past the bound is on line 2 * (bound + 1).
    const std::string tooDeep = ": line " + std::to_string(2 * (bound + 1)) + ": objects nest deeper than " +
                                std::to_string(bound) + " levels; the script is not read\n";
    for (const char* file : {"deeper.material", "deeper.overlay", "crashing.material"})
        EXPECT_NE(run.errors.find(file + tooDeep), std::string::npos) << file << "\n" << run.errors.substr(0, 2000);
    for (const char* file : {"deepest.material", "deepest.overlay"})
        EXPECT_EQ(run.errors.find(file + tooDeep), std::string::npos) << file;
}

// A script file cut since it was opened: its stream's size is the file's at
// the open and its bytes end before; past the bytes a read gives, it leaves
// what is not the file's in the reader's buffer.
class CutScriptStream : public Ogre::DataStream {
public:
    CutScriptStream(const std::string& name, std::string bytes, std::size_t sizeAtOpen)
        : Ogre::DataStream(name), bytes(std::move(bytes)) {
        mSize = sizeAtOpen;
    }
    size_t read(void* buffer, size_t count) override {
        std::memset(buffer, '}', count);
        const std::size_t given = std::min(count, bytes.size() - position);
        std::memcpy(buffer, bytes.data() + position, given);
        position += given;
        return given;
    }
    void skip(long count) override { seek(std::size_t(std::max(0L, long(position) + count))); }
    void seek(size_t to) override { position = std::min(to, bytes.size()); }
    size_t tell() const override { return position; }
    bool eof() const override { return position >= bytes.size(); }
    void close() override {}

private:
    std::string bytes;
    std::size_t position = 0;
};

// A location of one such script, "cut.material".
class CutScriptLocation : public Ogre::Archive {
public:
    CutScriptLocation(const Ogre::String& name, const Ogre::String& type) : Ogre::Archive(name, type) {}
    bool isCaseSensitive() const override { return true; }
    void load() override {}
    void unload() override {}
    Ogre::DataStreamPtr open(const Ogre::String& filename, bool) const override {
        if (filename != kFile) return Ogre::DataStreamPtr();
        return std::make_shared<CutScriptStream>(filename, "material CutGood\n{\n}\n", 4096);
    }
    Ogre::StringVectorPtr list(bool, bool dirs) const override { return find("*", true, dirs); }
    Ogre::FileInfoListPtr listFileInfo(bool, bool dirs) const override { return findFileInfo("*", true, dirs); }
    Ogre::StringVectorPtr find(const Ogre::String& pattern, bool, bool dirs) const override {
        auto names = std::make_shared<Ogre::StringVector>();
        if (!dirs && Ogre::StringUtil::match(kFile, pattern)) names->push_back(kFile);
        return names;
    }
    Ogre::FileInfoListPtr findFileInfo(const Ogre::String& pattern, bool, bool dirs) const override {
        auto infos = std::make_shared<Ogre::FileInfoList>();
        if (!dirs && Ogre::StringUtil::match(kFile, pattern))
            infos->push_back(Ogre::FileInfo{this, kFile, "", kFile, 4096, 4096});
        return infos;
    }
    bool exists(const Ogre::String& filename) const override { return filename == kFile; }
    time_t getModifiedTime(const Ogre::String&) const override { return 0; }

private:
    const Ogre::String kFile = "cut.material";
};

class CutScriptLocations : public Ogre::ArchiveFactory {
public:
    const Ogre::String& getType() const override { return type; }
    Ogre::Archive* createInstance(const Ogre::String& name, bool) override {
        return OGRE_NEW CutScriptLocation(name, type);
    }
    void destroyInstance(Ogre::Archive* location) override { OGRE_DELETE location; }

private:
    const Ogre::String type = "CutScripts";
};

// The script checked is the bytes its stream gave: before, it was read as
// long as the size at the open, the rest of it whatever lay in memory (a
// '}' there was said to close nothing, at a line past the file's end).
TEST(ScriptTextCheck, AScriptCutSinceItWasOpenedIsCheckedAsFarAsItsBytesGo) {
    qvtest::initialiseScriptGroup("CutScriptsFirst", {});  // the engine's checks
    static CutScriptLocations cutScripts;
    Ogre::ArchiveManager::getSingleton().addArchiveFactory(&cutScripts);
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.createResourceGroup("CutScripts");
    groups.addResourceLocation("cut", "CutScripts", "CutScripts");
    testing::internal::CaptureStderr();
    groups.initialiseResourceGroup("CutScripts");
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, "");
    EXPECT_TRUE(qvtest::materialMade("CutGood", "CutScripts"));
}

}  // namespace
