#pragma once
// The one OGRE root of the movie-on-OGRE tests, with the PNG codec that
// reads what gmvrun writes, and gmvrun run as the program it is.

#include "tests/support/OgreTestRoot.h"
#include "tests/support/ScratchDirectory.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace movieogre {

// Started on first use; the window is the root's only one.
inline Ogre::RenderWindow* window() {
    static const qvtest::ScratchDirectory assets("qv-movie-ogre-");
    static Ogre::RenderWindow* const started = [] {
        Ogre::RenderWindow* w = qvtest::startOgreTestRoot("movieOgreTests", assets.path(), false);
        Ogre::Root::getSingleton().loadPlugin(std::string(QV_OGRE_PLUGIN_DIR) + "/Codec_STBI");
        return w;
    }();
    return started;
}

// A file name in the temp folder that no other test process uses: tests
// run in parallel, and other checkouts' tests share the folder.
inline std::string scratchFile(const std::string& name) {
    return ::testing::TempDir() + "qv-gmvrun-" + std::to_string(::getpid()) + "-" + name;
}

// Runs gmvrun with the arguments; returns what it printed, its exit status in *status.
inline std::string runGmvrun(const std::string& arguments, int* status) {
    const std::string output = scratchFile("out.txt");
    const std::string command = std::string(GMVRUN_PATH) + " " + arguments + " > " + output + " 2>&1";
    *status = WEXITSTATUS(std::system(command.c_str()));
    std::string printed;
    {
        std::ifstream in(output);
        printed.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::remove(output.c_str());
    return printed;
}

// Reads a PNG file; false when it is missing or unreadable.
inline bool readPng(const std::string& path, Ogre::Image* image) {
    window();
    std::ifstream file(path, std::ios::binary);
    if (!file.good()) return false;
    Ogre::DataStreamPtr stream(new Ogre::FileStreamDataStream(&file, false));
    image->load(stream, "png");
    return image->getWidth() > 0;
}

}  // namespace movieogre
