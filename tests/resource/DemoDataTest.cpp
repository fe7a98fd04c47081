#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "ResourceTestEnvironment.h"
#include "ZipToolReadings.h"
#include "Quivrance/Core/LocalizationManager.h"
#include "Quivrance/Core/Utf16.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/FileSystemWithXMLFATArchive.h"
#include "Quivrance/Resource/PackageManager.h"
#include "tools/ArchiveBuilder/ArchivePacker.h"

namespace {

std::string demoIndex() {
    const char* source = std::getenv("QV_SOURCE_DIR");
    return std::string(source ? source : "../..") + "/demo/index.xml";
}

// Every zip of a packed game, unscrambled, is read whole by the common zip
// tools, when they are installed (CI installs them).
void expectZipToolsReadWhole(const std::string& packed) {
    const std::string plainCopies = qvtest::makeTempFolder();
    int zips = 0;
    for (const auto& file : std::filesystem::recursive_directory_iterator(packed)) {
        if (file.path().extension() != ".zip") continue;
        ++zips;
        const qvtest::ZipToolReadings readings =
            qvtest::readWithZipTools(qvtest::unscrambledCopy(file.path().string(), plainCopies));
        if (!readings.missing.empty()) {
            std::cout << "[ SKIPPED  ] the zip tools' reading of the packed demo: " << readings.missing
                      << " is not installed (CI installs it)\n";
            return;
        }
        EXPECT_EQ(readings.unzipStatus, 0) << file.path() << "\n" << readings.unzipSaid;
        EXPECT_EQ(readings.pythonStatus, 0) << file.path() << "\n" << readings.pythonSaid;
    }
    EXPECT_GE(zips, 3) << "General.zip and the two packages' zips";
}

// The demo's data behind its plain index and behind the packed form that
// the archive tool makes of it: both give the same packages.
class DemoDataTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        qvtest::ensureEngine();
        qvtest::clearConfig();
        qv::resource::PackageManager::getInstance()->release();
    }
    void TearDown() override {
        qv::resource::PackageManager::getInstance()->release();
        qvtest::clearConfig();
    }
};

TEST_P(DemoDataTest, DemoLevelLinksWithItsNestedPackage) {
    std::string index = demoIndex();
    if (GetParam()) {
        std::string packed = qvtest::makeTempFolder();
        ASSERT_EQ(qv::tools::packIndex(index, packed), 0);
        EXPECT_NE(qvtest::readText(packed + "/index.xml").compare(0, 10, "<resources"), 0);
        // The texts are read from disk beside the index, in every language.
        EXPECT_EQ(qvtest::readText(packed + "/texts_FR.lua"),
                  qvtest::readText(index.substr(0, index.size() - 9) + "texts_FR.lua"));
        expectZipToolsReadWhole(packed);
        qvtest::setConfig("packedQuivrenceResources", "true");
        index = packed + "/index.xml";
    }
    // Built as the game's set-up builds it, and kept for the rest of the run.
    qv::resource::ArchiveManager::install(new qv::resource::FileSystemWithXMLFATArchive(index));
    EXPECT_EQ(qv::resource::ArchiveManager::identifiersForType("Package").size(), 2u);
    EXPECT_EQ(qv::core::utf16ToUtf8(qv::core::LocalizationManager::getInstance()->translate("TXT_DEMO_HELLO")),
              "Welcome to the demo level!");
    qvtest::runLua("local level = PackageManager.get('DemoLevel') level:link() level:unlink()");
    // The root index's entry for DemoProps overrides the included one, which
    // lists an identifier the index does not have.
    EXPECT_FALSE(qv::resource::PackageManager::getInstance()->isLoaded("DemoProps"));
}

INSTANTIATE_TEST_SUITE_P(PlainAndPacked, DemoDataTest, ::testing::Values(false, true));

}  // namespace
