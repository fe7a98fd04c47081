// What the game says of a picture shown as the one layer of a material set
// on a visual of the demo character (as a script's Visual:setMaterialByName
// does), over a few frames: the tests of pictures the game refuses or reads
// with a warning.
#pragma once

#include "VisualsTestEnvironment.h"

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Resource/Visual/VisualManager.h"
#include "tests/support/IndexedTestFolder.h"

#include <Ogre.h>
#include <OgreScriptCompiler.h>
#include <gtest/gtest.h>

#include <string>

namespace qvtest {

struct LayerSaying {
    std::string material;      // the material's name
    std::string materialFile;  // the file its script is named by
    std::string said;          // what the error stream got
};

// The picture is written into `folder` as `texture`; the material is named
// `name` (its file the same, lower-case first, ".material").
inline LayerSaying layerSaying(IndexedTestFolder& folder, const std::string& name, const std::string& texture,
                               const std::string& bytes, int frames = 3) {
    folder.write(texture, bytes);
    LayerSaying saying;
    saying.material = name;
    saying.materialFile = char(std::tolower(static_cast<unsigned char>(name[0]))) + name.substr(1) + ".material";
    const std::string text =
        "material " + name + "\n{\ntechnique\n{\npass\n{\ntexture_unit\n{\ntexture " + texture + "\n}\n}\n}\n}\n";
    Ogre::DataStreamPtr stream(
        new Ogre::MemoryDataStream(saying.materialFile, const_cast<char*>(text.data()), text.size()));
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    Ogre::ScriptCompilerManager::getSingleton().parseScript(stream, "General");
    auto visual = qv::resource::VisualManager::getInstance()->createVisual(kCharacter, "visualOf" + name, scene());
    EXPECT_NO_THROW(visual->setMaterialByName(0, name)) << texture;
    for (int frame = 0; frame < frames; ++frame) EXPECT_NO_THROW(renderFrame()) << texture;
    saying.said = testing::internal::GetCapturedStderr();
    return saying;
}

// The line a material whose layer's texture is not loaded gets.
inline std::string blankLayerLine(const LayerSaying& saying, const std::string& texture) {
    return "Data error in " + saying.materialFile + ": material '" + saying.material + "': texture '" + texture +
           "' cannot be loaded; the layer is drawn blank\n";
}

}  // namespace qvtest
