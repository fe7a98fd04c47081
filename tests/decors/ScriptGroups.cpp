/*
 * Builds an OGRE resource group for a test from scripts held in memory, then initialises it while
 * capturing the error stream and OGRE's log lines. initialiseScriptGroup installs the engine's
 * search order and script checks, and writes each location as a numbered folder or zip under the
 * group's folder. It can detach the compiler and loading listeners for the initialisation alone.
 * The other helpers rewrite the captured text (marks, location paths) and inspect the materials a
 * run made.
 */
#include "ScriptGroups.h"

#include "DecorsTestEnvironment.h"
#include "tests/support/OgreTestLog.h"
#include "tools/ArchiveBuilder/ZipWriter.h"

#include "OgreChanges/SearchOrderListener.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/ScriptCompilerReport.h"
#include "Quivrance/Loader/Checks/ScriptTextCheck.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qvtest {

std::string scriptGroupFolder(const std::string& group) { return assetDirectory() + "/script-groups/" + group; }

ScriptGroupRun initialiseScriptGroup(const std::string& group, const std::vector<ScriptLocation>& locations,
                                     bool engineChecks) {
    ensureDecorsEnvironment();
    // Plain zips, and streams named as OGRE names them.
    useOgresOwnArchives();
    // The game's search of its groups, which looks in every location.
    qv::ogre::installSearchOrder();
    qv::loader::installScriptCompilerReport();
    qv::loader::installScriptTextCheck();
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.createResourceGroup(group);
    const std::string folder = scriptGroupFolder(group);
    // Locations are named by their index, so location 0 of the group becomes folder/0 or
    // folder/0.zip; adding them in vector order keeps that order within the group.
    for (std::size_t i = 0; i < locations.size(); ++i) {
        const std::string place = folder + "/" + std::to_string(i);
        if (locations[i].packed) {
            qv::tools::ZipWriter zip;
            for (const auto& [name, text] : locations[i].files) zip.add(name, text);
            std::filesystem::create_directories(folder);
            qv::tools::writeFile(place + ".zip", zip.bytes());
            groups.addResourceLocation(place + ".zip", "Zip", group);
        } else {
            std::filesystem::create_directories(place);
            for (const auto& [name, text] : locations[i].files)
                std::ofstream(place + "/" + name, std::ios::binary) << text;
            groups.addResourceLocation(place, "FileSystem", group);
        }
    }
    // Clears the reported lines and drains the log beforehand, so that the run returns only what
    // this initialisation produced.
    qv::core::forgetReportedLines();
    takeOgreLogLines();
    Ogre::ScriptCompilerManager& compilers = Ogre::ScriptCompilerManager::getSingleton();
    // The installed listeners are saved first so they can be put back after initialisation when
    // engineChecks is false.
    Ogre::ScriptCompilerListener* report = compilers.getListener();
    Ogre::ResourceLoadingListener* loading = groups.getLoadingListener();
    if (!engineChecks) {
        compilers.setListener(nullptr);
        groups.setLoadingListener(nullptr);
    }
    testing::internal::CaptureStderr();
    groups.initialiseResourceGroup(group);
    compilers.setListener(report);
    groups.setLoadingListener(loading);
    ScriptGroupRun run;
    run.errors = testing::internal::GetCapturedStderr();
    run.ogreLog = takeOgreLogLines();
    return run;
}

ScriptGroupRun initialiseScriptGroupByOgreAlone(const std::string& group, const std::vector<ScriptLocation>& locations) {
    return initialiseScriptGroup(group, locations, false);
}

std::string withMark(std::string text, const std::string& mark) {
    // Each '@' is replaced in turn; for example "Mat@" with mark "_r1" gives "Mat_r1".
    for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, mark);
    return text;
}

std::string withoutMark(std::string text, const std::string& mark) {
    // The reverse of withMark: "Mat_r1" with mark "_r1" becomes "Mat@" again.
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), "@");
    return text;
}

std::string withBareScriptNames(std::string errors, const std::string& group) {
    const std::string folder = scriptGroupFolder(group) + "/";
    for (std::size_t at; (at = errors.find(folder)) != std::string::npos;) {
        // Erases the group folder together with the location segment after it, up to and including
        // the next slash: ".../G/0/a.material" and ".../G/0.zip/a.material" both become
        // "a.material". With no further slash, only the folder prefix is removed.
        const std::size_t slash = errors.find('/', at + folder.size());
        errors.erase(at, slash == std::string::npos ? folder.size() : slash + 1 - at);
    }
    return errors;
}

bool madeFromBase(const std::string& name, const std::string& group) {
    Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName(name, group);
    // A material with more than one technique, or whose first pass has any other ambient colour,
    // does not count as made from Base.
    return material && material->getNumTechniques() == 1 &&
           material->getTechnique(0)->getPass(0)->getAmbient() == Ogre::ColourValue(0.25f, 0.5f, 0.75f);
}

bool materialMade(const std::string& name, const std::string& group) {
    return Ogre::MaterialManager::getSingleton().getByName(name, group) != nullptr;
}

}  // namespace qvtest
