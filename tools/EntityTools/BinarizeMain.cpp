// qvbinarize: writes the binarized form of struct files, the ".lua" files
// that the binarized archive opens in place of the XML.
//
//   qvbinarize <index.xml> <struct file>...
//
// The index gives the declarations; each struct file <name> gets <name>.lua
// beside it.
#include <fstream>
#include <iostream>
#include <sstream>

#include <OGRE/OgreLogManager.h>
#include <OGRE/OgreRoot.h>
#include <tinyxml.h>

#include "Quivrance/Core/InputStream.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/XmlNesting.h"
#include "Quivrance/Entity/BinarizedStruct.h"
#include "Quivrance/Entity/EntityModule.h"
#include "Quivrance/Entity/SaveFiles.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/FileSystemWithXMLFATArchive.h"
#include "Quivrance/Resource/ZipArchive.h"
#include "tools/ToolOptions/HelpOption.h"

int main(int argc, char** argv)
{
    const char* const usageText = "usage: qvbinarize <index.xml> <struct file>...\n";
    if (qv::tools::asksForHelp(argc, argv)) {
        std::cout << usageText;
        return 0;
    }
    if (argc < 3) {
        std::cerr << usageText;
        return 2;
    }
    try {
        // OGRE reads the index; no render system and no log output.
        Ogre::LogManager* logs = new Ogre::LogManager();
        logs->createLog("qvbinarize", true, false, true);
        new Ogre::Root("", "", "");
        qv::resource::installArchiveFactories();
        lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
        luaL_dostring(L, "config = {}");
        qv::entity::initialize();
        qv::resource::ArchiveManager::install(new qv::resource::FileSystemWithXMLFATArchive(argv[1]));

        int failures = 0;
        for (int i = 2; i < argc; ++i) {
            std::string path = argv[i], error;
            // Read and parsed as the game reads a struct: held to a
            // description's size bound, and refused by the same reader
            // (nesting, attributes, memory) in the same words, naming the file.
            TiXmlDocument document;
            try {
                qv::core::FileSystemStream file(path, qv::platform::DataKind::Description);
                if (!file.isOpen()) throw std::runtime_error(path + ": " + file.failure());
                qv::core::parseXml(document, file.readAll(), path);
            } catch (const std::exception& refused) {
                std::cerr << "qvbinarize: " << refused.what() << "\n";
                ++failures;
                continue;
            }
            if (!document.RootElement()) {
                std::cerr << "qvbinarize: " << path << " is not a readable XML file\n";
                ++failures;
                continue;
            }
            try {
                std::string binarized = qv::entity::binarizeStruct(L, path, document.RootElement());
                if (!qv::entity::writeFileReplacing(path + ".lua", binarized, error))
                    throw std::runtime_error(error);
            } catch (const std::exception& failure) {
                std::cerr << "qvbinarize: " << path << ": " << failure.what() << "\n";
                ++failures;
            }
        }
        return failures == 0 ? 0 : 1;
    } catch (const std::exception& failure) {
        std::cerr << "qvbinarize: " << failure.what() << "\n";
        return 1;
    }
}
