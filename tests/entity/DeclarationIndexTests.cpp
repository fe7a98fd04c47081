// A declaration the game's index lacks, said in the index's terms: which
// entry is missing, who named it, and in which file.
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "OgreTestEngine.h"
#include "Quivrance/Entity/StructManager.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/FileSystemWithXMLFATArchive.h"

namespace {

using qv::entity::StructManager;

// Wraps field elements in the xs:schema, xs:complexType and xs:all shell that a declaration file
// needs, so each schema below only spells out its fields; schemaOf("<a/>") gives
// "<xs:schema><xs:complexType><xs:all><a/></xs:all></xs:complexType></xs:schema>".
std::string schemaOf(const std::string& fields)
{
    return "<xs:schema><xs:complexType><xs:all>" + fields + "</xs:all></xs:complexType></xs:schema>";
}

// Builds a real folder with an index.xml and the files it lists, and installs an archive read from
// that index, so the error messages name real paths under the folder.
class DeclarationIndex : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureOgreTestEngine();
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable array
        // and not a string literal; folder keeps the path it created.
        char pattern[] = "/tmp/qv-declaration-index-XXXXXX";
        folder = ::mkdtemp(pattern);
        ::mkdir((folder + "/decl").c_str(), 0755);
        ::mkdir((folder + "/structs").c_str(), 0755);
        // The entries sit near the missing names so each message can point out a near miss: the
        // struct 'highscore' against 'HighScore', the declaration 'Level' against 'level', the
        // structure 'player', and the script function 'Entry' against 'entry'.
        write("index.xml", "<resources><quivrance>"
                           "<structure identifier=\"highscore\" path=\"structs/highscore.xml\"/>"
                           "<declaration identifier=\"score\" path=\"decl/score.xsd\"/>"
                           "<declaration identifier=\"list\" path=\"decl/list.xsd\"/>"
                           "<scriptFunction identifier=\"Entry\" path=\"entry.lua\"/>"
                           "<declaration identifier=\"Level\" path=\"decl/level.xsd\"/>"
                           "<structure identifier=\"level1\" path=\"structs/level1.xml\"/>"
                           "<structure identifier=\"player\" path=\"structs/player.xml\"/>"
                           "</quivrance></resources>");
        // The root element <HighScore> is the declaration this struct asks for, and no entry has
        // that exact name.
        write("structs/highscore.xml", "<HighScore><best>3</best></HighScore>");
        // xs:int is not a field type, so it is looked up as a declaration, and no such declaration
        // exists.
        write("decl/score.xsd", schemaOf("<xs:element name=\"best\" type=\"xs:int\"/>"));
        // The tableFieldsType 'entry' is looked up the same way and matches no declaration.
        write("decl/list.xsd",
              schemaOf("<xs:element name=\"items\" type=\"table\" tableFieldsType=\"entry\" size=\"2\"/>"));
        write("entry.lua", "return function() end");
        // Level exists so the last check can show that the right name still links.
        write("decl/level.xsd", schemaOf("<xs:element name=\"n\" type=\"xs:integer\"/>"));
        write("structs/level1.xml", "<level><n>1</n></level>");
        write("structs/player.xml", "<player/>");
        // The archive is kept in the fixture because install is given only a raw pointer, so the
        // object must outlive its installation.
        archive = std::make_unique<qv::resource::FileSystemWithXMLFATArchive>(folder + "/index.xml");
        qv::resource::ArchiveManager::install(archive.get());
    }

    // The manager is released first and the archive manager destroyed next, so nothing still
    // points at the archive when reset frees it; the folder is removed last.
    void TearDown() override
    {
        StructManager::getInstance()->release();
        qv::resource::ArchiveManager::destroyInstance();
        archive.reset();
        EXPECT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
    }

    // The file is written through a temporary stream, which closes at the end of the statement;
    // its subfolder must already exist, which is why SetUp makes decl and structs before any
    // write.
    void write(const std::string& relative, const std::string& text) { std::ofstream(folder + "/" + relative) << text; }

    std::string folder;
    std::unique_ptr<qv::resource::FileSystemWithXMLFATArchive> archive;
};

TEST_F(DeclarationIndex, AMissingDeclarationNamesWhoNamedItAndTheEntryOfItsKind)
{
    // The index as the messages name it, with its full path.
    const std::string index = "the game's index " + folder + "/index.xml";
    // The field types in the order every "neither a field type" message lists them.
    const std::string fieldTypes = "(xs:integer, xs:float, vector, xs:ID, visual, scriptFunction:ID, table, "
                                   "collisional, xs:boolean, physical, rtc, fMovieOverlay, particleEmitter, sound)";
    struct Case {
        bool isStruct; // else a declaration linked by its identifier
        std::string identifier;
        std::string message;
    } cases[] = {
        // The struct highscore differs only in case, but is no declaration.
        {true, "highscore",
         "cannot fopen HighScore: the struct highscore (" + folder +
             "/structs/highscore.xml) names its declaration by its root element <HighScore>, and " + index +
             " has no <declaration> entry 'HighScore'"},
        {true, "level1",
         "cannot fopen level: the struct level1 (" + folder +
             "/structs/level1.xml) names its declaration by its root element <level>, and " + index +
             " has no <declaration> entry 'level' ('Level' differs from it only in case)"},
        {true, "player",
         "cannot fopen player: the struct player (" + folder +
             "/structs/player.xml) names its declaration by its root element <player>, and " + index +
             " has no <declaration> entry 'player' ('player' is a <structure> entry)"},
        {false, "score",
         "cannot fopen xs:int: the field 'best' of the declaration score (" + folder +
             "/decl/score.xsd) has the type 'xs:int', which is neither a field type " + fieldTypes +
             " nor a declaration: " + index + " has no <declaration> entry 'xs:int'"},
        // The script function Entry differs only in case, but is no declaration.
        {false, "list",
         "cannot fopen entry: the field 'items' of the declaration list (" + folder +
             "/decl/list.xsd) has the tableFieldsType 'entry', which is neither a field type " + fieldTypes +
             " nor a declaration: " + index + " has no <declaration> entry 'entry'"},
        {false, "nowhere", "cannot fopen nowhere: " + index + " has no <declaration> entry 'nowhere'"},
    };
    // A struct case calls get, which finds its declaration by the struct's root element; a
    // declaration case links the identifier directly. Either way a runtime_error with the exact
    // message is expected.
    for (const Case& c : cases) {
        try {
            if (c.isStruct)
                StructManager::getInstance()->get(c.identifier);
            else
                StructManager::getInstance()->linkDeclaration(c.identifier);
            // Reached only when nothing was thrown.
            ADD_FAILURE() << c.identifier << " was linked";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.message) << c.identifier;
        }
        // A failed attempt leaves no struct and no declaration linked under the identifier.
        EXPECT_FALSE(StructManager::getInstance()->isStructLinked(c.identifier)) << c.identifier;
        EXPECT_FALSE(StructManager::getInstance()->isDeclarationLinked(c.identifier)) << c.identifier;
    }
    // The declaration of the right name links as before.
    EXPECT_NO_THROW(StructManager::getInstance()->linkDeclaration("Level"));
}

} // namespace
