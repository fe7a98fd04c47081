#pragma once
// A headless OGRE root with software buffers, a folder of test-made files in
// the "General" resource group, and the lines OGRE logs.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Ogre {
class SceneManager;
}

namespace sceneloadertest {

void ensureOgre();
// Writes a file into the resource folder, where the loaders find it by name.
void writeResource(const std::string& name, const std::string& text);
// A file of that size that holds no data (sparse: it costs no disk).
void writeSparseResource(const std::string& name, std::uint64_t size);
// A mesh of that name in "General", so entities can be made from it.
void makeMesh(const std::string& name);
// Lines logged since the last call.
std::vector<std::string> takeLog();
bool logged(const std::vector<std::string>& lines, const std::string& text);

// A fresh scene manager per test, destroyed after it.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    Ogre::SceneManager* scene = nullptr;
};

}  // namespace sceneloadertest
