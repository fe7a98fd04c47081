// docs/limits.md against the engine's own bounds: each row below is found
// in its table with its figure, and the figure is the constant the code
// holds input to. A bound changed in the code fails here until the page
// says so; a kind of file added to the size table fails until it has a row.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "Gmv/Player/GMvASCharacter.h"
#include "Gmv/Player/GMvCharacterTally.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "OgreChanges/PictureBounds.h"
#include "Platform/Files/DataSizeBounds.h"
#include "Platform/Pictures/JpegWork.h"
#include "Platform/Report/RepeatedLines.h"
#include "Platform/Video/VideoBounds.h"
#include "Platform/Video/VideoSound.h"
#include "Quivrance/Core/EditorLinkMessageQueue.h"
#include "Quivrance/Core/EditorLinkSocket.h"
#include "Quivrance/Core/LocalizationText.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/LuaPatterns.h"
#include "Quivrance/Core/ScriptLoopGuard.h"
#include "Quivrance/Core/XmlNesting.h"
#include "Quivrance/Entity/SaveLimits.h"
#include "Quivrance/Entity/StructInstances.h"
#include "Quivrance/Entity/StructTraverser.h"
#include "Quivrance/Loader/Checks/GlslIncludes.h"
#include "Quivrance/Loader/Checks/PictureFile.h"
#include "Quivrance/Loader/Checks/ScriptExpansionCheck.h"
#include "Quivrance/Loader/Checks/ScriptLimitsCheck.h"
#include "Quivrance/Loader/ParticleQuota.h"
#include "Quivrance/Resource/IndexIncludes.h"
#include "Quivrance/Resource/Sound/OggFile.h"
#include "tests/docs/MarkdownPages.h"

namespace {

// The whole numbers a figure cell writes, commas and spaces within a number
// dropped ("67,108,864 bytes" holds 67108864; "1000 to 192000 Hz" both).
std::vector<std::uint64_t> numbersOf(const std::string& cell) {
    // digits collects the current run of digits until a character that is not a digit ends it.
    std::vector<std::uint64_t> numbers;
    std::string digits;
    // Turns a pending run into a number with stoull and empties the run; it does nothing when no
    // digits are pending.
    const auto flush = [&] {
        if (!digits.empty()) numbers.push_back(std::stoull(digits));
        digits.clear();
    };
    // A digit extends the run, a comma between two digits is skipped, and anything else ends the
    // run, spaces included. For example, "1,048,576;" builds "1", then "1048", then "1048576", and
    // the ';' emits 1048576.
    for (std::size_t i = 0; i < cell.size(); ++i) {
        const char c = cell[i];
        if (c >= '0' && c <= '9') digits += c;
        else if (c == ',' && !digits.empty() && i + 1 < cell.size() && cell[i + 1] >= '0' && cell[i + 1] <= '9') continue;
        else flush();
    }
    // Emits a number that ends the cell, as in "16384".
    flush();
    return numbers;
}

// One expectation: under the heading `table`, the first row whose first cell is exactly `bound`
// must show `figure` among the numbers of its second cell.
struct LimitRow {
    const char* table;  // the heading above the table
    const char* bound;  // the row's first cell
    std::uint64_t figure;
};

class LimitsPageTest : public ::testing::Test {
protected:
    // The page is read again for each test. An unreadable file gives "", and the assertion stops
    // the test before any row is looked up.
    void SetUp() override {
        page = docstest::readPage(std::filesystem::path(QV_SOURCE_ROOT) / "docs" / "limits.md");
        ASSERT_FALSE(page.empty()) << "docs/limits.md is missing";
    }

    // The figure column: the second cell.
    void expectRowHolds(const LimitRow& row) {
        // Rows come only from tables under the named heading, up to the next heading of the same
        // or a higher level.
        for (const std::vector<std::string>& cells : docstest::tableRowsUnder(page, row.table)) {
            // Rows with fewer than two cells are passed over, and the first cell must match
            // exactly after trimming.
            if (cells.size() < 2 || cells[0] != row.bound) continue;
            const std::vector<std::uint64_t> numbers = numbersOf(cells[1]);
            // The figure must equal one whole number in the cell, so a cell that writes "64 MiB"
            // would not hold 67108864.
            EXPECT_NE(std::find(numbers.begin(), numbers.end(), row.figure), numbers.end())
                << row.table << " / " << row.bound << ": the page says \"" << cells[1] << "\", the code holds "
                << row.figure;
            // Only the first matching row is checked, so several LimitRows with the same bound all
            // test that one cell.
            return;
        }
        // Reached when no row under the heading carries the bound, either because the heading is
        // missing or the row is.
        ADD_FAILURE() << "docs/limits.md has no row \"" << row.bound << "\" under \"" << row.table << "\"";
    }

    // Shared by all expectRowHolds calls within one test.
    std::string page;
};

// Each bound that dataSizeBounds lists must have a row under "File sizes" named exactly as its
// `named` field. The picture-file and sound-file bounds are checked separately because they are
// kept outside that list.
TEST_F(LimitsPageTest, EveryKindOfFileHasItsSizeBound) {
    for (const qv::platform::DataSizeBound& bound : qv::platform::dataSizeBounds())
        expectRowHolds({"File sizes", bound.named, bound.bytes});
    expectRowHolds({"File sizes", "a picture's file", qv::loader::kMaxPictureFileBytes});
    expectRowHolds({"File sizes", "a sound file", qv::core::sound::SoundSizeLimits{}.fileBytes});
}

TEST_F(LimitsPageTest, TheBoundsOfEachAreaAreTheEnginesOwn) {
    using qv::platform::VideoBounds;
    // Rows that share a bound require the same figure cell to show each of their constants; for
    // example, the JPEG block-walk cell must show the per-byte rate, the floor and the cap. The
    // second frames-a-second figure is the reciprocal of the least frame rate, rounded by adding
    // 0.5 before the cast truncates: a least rate of 0.2 would give 5.5 and so 5.
    const LimitRow rows[] = {
        {"Pictures", "pixels on a side", qv::ogre::kMaxPictureSide},
        {"Pictures", "bytes a decoding holds at once", qv::ogre::kMaxPictureDecodingBytes},
        {"Pictures", "a JPEG's scans", std::uint64_t(qv::platform::kMaxJpegScans)},
        {"Pictures", "a JPEG's block walks", qv::platform::kJpegWalksPerByte},
        {"Pictures", "a JPEG's block walks", qv::platform::kJpegWalksFloor},
        {"Pictures", "a JPEG's block walks", qv::platform::kMaxJpegWalks},
        {"Videos", "pixels on a side", std::uint64_t(VideoBounds::kMaxSide)},
        {"Videos", "pixels a frame", std::uint64_t(VideoBounds::kMaxFramePixels)},
        {"Videos", "frames a second", std::uint64_t(VideoBounds::kMaxFramesPerSecond)},
        {"Videos", "frames a second", std::uint64_t(1 / VideoBounds::kMinFramesPerSecond + 0.5)},
        {"Videos", "streams", VideoBounds::kMaxStreams},
        {"Videos", "files carried along (Matroska attachments)", VideoBounds::kMaxAttachedFiles},
        {"Videos", "sound queued ahead of what is heard", std::uint64_t(qv::platform::VideoSound::kQueueAheadSeconds)},
        {"Videos", "sound queued ahead of what is heard", std::uint64_t(qv::platform::VideoSound::kMostAheadSeconds)},
        {"Sound", "a sound file", qv::core::sound::SoundSizeLimits{}.fileBytes},
        {"Sound", "decoded samples", qv::core::sound::SoundSizeLimits{}.decodedBytes},
        {"Sound", "sample rate", std::uint64_t(qv::core::sound::kMinSampleRate)},
        {"Sound", "sample rate", std::uint64_t(qv::core::sound::kMaxSampleRate)},
        {"Descriptions and the index", "XML nesting", qv::core::kMaxXmlNesting},
        {"Descriptions and the index", "attributes of an element", qv::core::kMaxXmlAttributes},
        {"Descriptions and the index", "pairs of attributes in all", qv::core::kXmlAttributePairsPerByte},
        {"Descriptions and the index", "index includes nested", qv::resource::kMaxIndexIncludeDepth},
        {"Descriptions and the index", "index files read", qv::resource::kMaxIndexFileReads},
        {"Descriptions and the index", "particles of a system", qv::loader::kMaxParticleQuota},
        {"Descriptions and the index", "emitted emitters", qv::loader::kMaxEmittedEmitterQuota},
        {"Saves and structs", "a save text", qv::entity::kMaxSaveTextBytes},
        {"Saves and structs", "an identifier in a save", qv::entity::kMaxSaveStringBytes},
        {"Saves and structs", "loading a save text", qv::entity::kSaveRunMilliseconds},
        {"Saves and structs", "an array field", std::uint64_t(qv::entity::StructTraverser::kMaxArrayElements)},
        {"Saves and structs", "declarations nested", qv::entity::StructTraverser::kMaxDepth},
        {"Saves and structs", "values of one struct", qv::entity::kMaxStructValues},
        {"Scripts", "instructions without giving control back", qv::core::ScriptLoopGuard::kDefaultInstructionLimit},
        {"Scripts", "Lua memory", qv::core::LuaManager::kDefaultHeapLimit},
        {"Scripts", "pattern matching steps", qv::core::LuaPatterns::kBaseSteps},
        {"Scripts", "pattern matching steps", qv::core::LuaPatterns::kStepsPerByte},
        {"Scripts", "pattern nesting", std::uint64_t(qv::core::LuaPatterns::kMaxDepth)},
        {"Scripts", "localised text variables", std::uint64_t(qv::core::maxVariableNesting)},
        {"Scripts", "localised text variables", std::uint64_t(qv::core::maxVariableExpansions)},
        {"Scripts", "localised text variables", qv::core::maxExpandedLength},
        {"OGRE scripts", "memory copied through inheritance and variables", qv::loader::kScriptCopyMemoryFloor},
        {"OGRE scripts", "memory copied through inheritance and variables", qv::loader::kScriptCopyMemoryCap},
        {"OGRE scripts", "numbers of a script's shared parameter arrays", qv::loader::kMaxSharedParamNumbers},
        {"OGRE scripts", "frames of an `anim_texture`", qv::loader::kMaxAnimationFrames},
        {"OGRE scripts", "a compositor texture's side", qv::loader::kMaxCompositorTextureSide},
        {"OGRE scripts", "a compositor texture's scale", std::uint64_t(qv::loader::kMaxCompositorTextureScale)},
        {"OGRE scripts", "an overlay's `zorder`", qv::loader::kMaxOverlayZOrder},
        {"OGRE scripts", "a compositor pass's `input` unit", qv::loader::kCompositionInputUnits},
        {"OGRE scripts", "a GLSL program's `#include` nesting", std::uint64_t(qv::loader::kGlslIncludeDepth)},
        {"Movies", "clips, buttons and text fields", std::uint64_t(GMvCharacterTally::MaxCharacters)},
        {"Movies", "their names", GMvCharacterTally::MaxNameBytes},
        {"Movies", "timers", std::uint64_t(GMvMovieRoot::MaxTimers)},
        {"Movies", "loads waiting", std::uint64_t(GMvMovieRoot::MaxQueuedLoads)},
        {"Movies", "clips nested", GMvASCharacter::MaxNesting},
        {"The editor link", "a message from the editor", qv::core::maxEditorMessageBytes},
        {"The editor link", "unread messages of a channel", qv::core::MessageQueue::capacity},
        {"The editor link", "bytes of a channel", qv::core::MessageQueue::byteCapacity},
        {"Messages", "a line", qv::platform::RepeatedLines::kMaxLineBytes},
        {"Messages", "distinct lines", qv::platform::RepeatedLines::kRememberedLines},
        {"Messages", "bytes of distinct lines", qv::platform::RepeatedLines::kRememberedBytes},
    };
    // Each row reports its own failure without stopping the others, so one run lists every stale
    // figure.
    for (const LimitRow& row : rows) expectRowHolds(row);
}

// The figures are read as a reader reads them.
TEST(LimitsFigureTest, FiguresAreReadWithTheirThousandsSeparators) {
    // Commas between digits join the groups into a single number.
    EXPECT_EQ(numbersOf("67,108,864 bytes"), (std::vector<std::uint64_t>{67108864}));
    // A space ends a number, so each figure of a range comes out separately.
    EXPECT_EQ(numbersOf("1000 to 192000 Hz"), (std::vector<std::uint64_t>{1000, 192000}));
    // A comma that follows a word, and a semicolon, end runs without adding anything.
    EXPECT_EQ(numbersOf("128 a byte, past 1,048,576; 67,108,864 at most"),
              (std::vector<std::uint64_t>{128, 1048576, 67108864}));
    // Here the comma follows "levels" with no digits pending, so it adds nothing and both numbers
    // are read.
    EXPECT_EQ(numbersOf("16 levels, 1000 expansions"), (std::vector<std::uint64_t>{16, 1000}));
}

}  // namespace
