/*
 * Tests the engine's streams over a file, over text held in memory, and over an OGRE stream. The
 * tests cover exact byte delivery, what readAll returns after partial reads, missing and empty
 * files, and how long the wrapped OGRE stream lives. Two fake OGRE streams stand in for sources
 * whose stated size differs from what they deliver. ShortStream states more bytes than it has, and
 * ZerosStream produces any stated length of zeros. Further tests check the message given when
 * memory runs out, that OpenedFileStream matches OGRE's own file stream under random operations,
 * and how a description's source is named.
 */
#include <OGRE/OgreDataStream.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>

#include <unistd.h>

#include "ResourceTestEnvironment.h"
#include "OgreChanges/OpenedFileStream.h"
#include "Platform/Files/ConfinedFiles.h"
#include "Quivrance/Core/InputStream.h"
#include "Quivrance/Resource/DescriptionSource.h"
#include "tests/support/WithinMoreMemory.h"

using qv::core::DataManagerStream;
using qv::core::FileSystemStream;
using qv::core::Handle;
using qv::core::OgreStream;
using qv::core::Stream;

namespace {

// The length 19 is given explicitly because the literal holds zero bytes, where a C-string
// constructor would stop at the first one.
const std::string binaryText("\xEF\xBB\xBFhead\0middle\0tail", 19);

TEST(FileSystemStreamTest, ReadAllDeliversTheFileOnceByteForByte) {
    std::string folder = qvtest::makeTempFolder();
    qvtest::writeText(folder + "/data.bin", binaryText);
    Handle<Stream> stream(new FileSystemStream(folder + "/data.bin", qv::platform::DataKind::LuaScript));
    EXPECT_EQ(stream->readAll(), binaryText);
    // A file stream is consumed by readAll, so a second call finds nothing left.
    EXPECT_EQ(stream->readAll(), "");
}

TEST(FileSystemStreamTest, EmptyAndMissingFilesGiveEmptyText) {
    std::string folder = qvtest::makeTempFolder();
    qvtest::writeText(folder + "/empty", "");
    EXPECT_EQ(Handle<Stream>(new FileSystemStream(folder + "/empty", qv::platform::DataKind::LuaScript))->readAll(), "");
    FileSystemStream missing(folder + "/absent", qv::platform::DataKind::LuaScript);
    EXPECT_FALSE(missing.isOpen());
    char buffer[4] = {'x', 'x', 'x', 'x'};
    // A stream whose file did not open zero-fills the buffer, overwriting the four 'x' bytes.
    missing.read(buffer, sizeof(buffer));
    EXPECT_EQ(std::string(buffer, 4), std::string(4, '\0'));
    EXPECT_EQ(missing.readAll(), "");
}

TEST(FileSystemStreamTest, ReadAllAfterPiecesReturnsTheRest) {
    std::string folder = qvtest::makeTempFolder();
    qvtest::writeText(folder + "/data.bin", "abcdefgh");
    FileSystemStream stream(folder + "/data.bin", qv::platform::DataKind::LuaScript);
    char head[3];
    stream.read(head, 3);
    EXPECT_EQ(std::string(head, 3), "abc");
    EXPECT_EQ(stream.readAll(), "defgh");
}

TEST(DataManagerStreamTest, ReadAllReturnsTheWholeTextEveryTime) {
    DataManagerStream stream(binaryText);
    char head[4];
    stream.read(head, 4);
    EXPECT_EQ(std::string(head, 4), binaryText.substr(0, 4));
    stream.read(head, 4);
    EXPECT_EQ(std::string(head, 4), binaryText.substr(4, 4));
    // Unlike the file stream, readAll here ignores the read position and returns the whole text on
    // every call.
    EXPECT_EQ(stream.readAll(), binaryText);
    EXPECT_EQ(stream.readAll(), binaryText);
}

// An OGRE stream that announces more bytes than it delivers.
class ShortStream : public Ogre::DataStream {
public:
    // For binaryText the stated size is 29 against 19 real bytes, so readAll passes only if it
    // trusts the count read rather than size().
    explicit ShortStream(std::string bytes) : bytes(std::move(bytes)) { mSize = this->bytes.size() + 10; }
    size_t read(void* buffer, size_t count) override {
        size_t n = std::min(count, bytes.size() - position);
        std::memcpy(buffer, bytes.data() + position, n);
        position += n;
        return n;
    }
    void skip(long count) override { position += count; }
    void seek(size_t to) override { position = to; }
    size_t tell() const override { return position; }
    bool eof() const override { return position >= bytes.size(); }
    void close() override {}

private:
    std::string bytes;
    size_t position = 0;
};

TEST(OgreStreamTest, ReadAllReturnsExactlyTheBytesRead) {
    Handle<Stream> stream(new OgreStream(Ogre::DataStreamPtr(new ShortStream(binaryText))));
    EXPECT_EQ(stream->readAll(), binaryText);
}

// An OGRE stream of zeros as long as it says (a zip entry's stated size).
class ZerosStream : public Ogre::DataStream {
public:
    // Only the size is stated and reads produce zeros, so a 1 GiB stream costs nothing until a
    // reader tries to hold it whole.
    ZerosStream(const std::string& name, std::size_t size) : Ogre::DataStream(name) { mSize = size; }
    size_t read(void* buffer, size_t count) override {
        const size_t n = std::min(count, mSize - position);
        std::memset(buffer, 0, n);
        position += n;
        return n;
    }
    void skip(long count) override { position += count; }
    void seek(size_t to) override { position = to; }
    size_t tell() const override { return position; }
    bool eof() const override { return position >= mSize; }
    void close() override {}

private:
    size_t position = 0;
};

// Memory running out while a description (through OGRE) or the start
// script is read whole is said as that file and what was being made, a
// refusal its reader says as it says the file's other errors; it ended the
// launch as "std::bad_alloc" alone.
TEST(StreamMemoryTest, MemoryRunningOutWhileAFileIsReadIsSaidAsThatFile) {
    // Inside exitWithinMoreMemory with a 32 MiB figure (32 << 20), the lambda returns 0 only when
    // DataFileRefused is caught, after printing its message to stderr. EXPECT_EXIT expects exit
    // code 0 and matches that message as a regular expression.
    const auto saidWithinMoreMemory = [](const std::function<Handle<Stream>()>& open) {
        qvtest::exitWithinMoreMemory(32ull << 20, [&] {
            try {
                open()->readAll();
            } catch (const qv::platform::DataFileRefused& refused) {
                std::cerr << refused.what() << std::endl;
                return 0;
            }
            return 1;
        });
    };
    // 1 << 30 is 1073741824, the byte count the expected message quotes.
    const std::size_t stated = std::size_t(1) << 30;
    EXPECT_EXIT(saidWithinMoreMemory([&] {
                    return Handle<Stream>(new OgreStream(std::make_shared<ZerosStream>("media/vast.xml", stated)));
                }),
                testing::ExitedWithCode(0),
                "media/vast.xml: the memory ran out while reading its 1073741824 bytes into memory");
    const std::string script = qvtest::makeTempFolder() + "/start.lua";
    qvtest::writeText(script, "");
    // One byte under the Lua script limit, so the file is accepted by size. resize_file extends
    // the empty file with zero bytes to that length.
    const std::uint64_t bytes = qv::platform::kLuaScriptBytes - 1;
    std::filesystem::resize_file(script, bytes);
    EXPECT_EXIT(saidWithinMoreMemory([&] {
                    return Handle<Stream>(new FileSystemStream(script, qv::platform::DataKind::LuaScript));
                }),
                testing::ExitedWithCode(0),
                script + ": the memory ran out while reading its " + std::to_string(bytes) + " bytes into memory");
}

TEST(OgreStreamTest, StreamKeepsOgreStreamAliveUntilLastHandle) {
    // The constructor takes a non-const pointer. freeOnClose is false, so the literal is never
    // freed.
    Ogre::DataStreamPtr memory(new Ogre::MemoryDataStream(const_cast<char*>("xyz"), 3, false, true));
    std::weak_ptr<Ogre::DataStream> watch = memory;
    Handle<Stream> stream(new OgreStream(memory));
    // From here on, only the OgreStream holds the OGRE stream.
    memory.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(stream->readAll(), "xyz");
    stream.release();
    EXPECT_TRUE(watch.expired());
}

// A file cut after it was opened ends the stream where it now ends: OGRE's
// readers loop until eof() (getAsString, getLine), which would never come.
TEST(OpenedFileStreamTest, AFileCutSinceItWasOpenedEndsWhereItNowEnds) {
    const std::string folder = qvtest::makeTempFolder();
    // Cuts of 0, 10 and 40000 bytes within a 100000-byte file.
    for (const size_t cut : {size_t(0), size_t(10), size_t(40000)}) {
        SCOPED_TRACE(cut);
        const std::string bytes(100000, 'x');
        qvtest::writeText(folder + "/file.bin", bytes);
        const qv::platform::ConfinedFolder confined(folder);
        qv::platform::ConfinedFile file = confined.open("file.bin");
        ASSERT_EQ(file.outcome, qv::platform::ConfinedFile::Outcome::Opened);
        qv::ogre::OpenedFileStream stream(folder + "/file.bin", std::move(file));
        // The truncate comes after the open, so the size the stream recorded at open (100000) is
        // now larger than the file.
        ASSERT_EQ(::truncate((folder + "/file.bin").c_str(), off_t(cut)), 0);
        EXPECT_EQ(stream.getAsString(), bytes.substr(0, cut));
        EXPECT_TRUE(stream.eof());
        stream.seek(0);
        // The file has no newline, so one line is the whole remaining content.
        EXPECT_EQ(stream.getLine(false), bytes.substr(0, cut));
    }
}
// The stream of a file the folder archive opened itself gives what OGRE's
// own file stream gives, through the same calls in the same order: reads of
// every size (OGRE's serializers read a few bytes a call, images whole),
// lines, seeks and skips both ways, over a file of lines and binary bytes.
TEST(OpenedFileStreamTest, GivesWhatOgresOwnFileStreamGives) {
    const std::string folder = qvtest::makeTempFolder();
    // A fixed seed makes both the file and the sequence of operations the same on every run.
    std::mt19937 random(91);
    std::string bytes;
    while (bytes.size() < 200000) {
        const size_t length = random() % 300;
        // About one character in three is an arbitrary byte, which may itself be '\r' or '\n'.
        // Lines end in "\r\n" about one time in four.
        for (size_t i = 0; i < length; ++i) bytes += char(random() % 3 == 0 ? random() % 256 : 'a' + random() % 26);
        bytes += random() % 4 == 0 ? "\r\n" : "\n";
    }
    qvtest::writeText(folder + "/file.bin", bytes);
    const qv::platform::ConfinedFolder confined(folder);
    qv::platform::ConfinedFile file = confined.open("file.bin");
    ASSERT_EQ(file.outcome, qv::platform::ConfinedFile::Outcome::Opened);
    qv::ogre::OpenedFileStream ours(folder + "/file.bin", std::move(file));
    auto* in = new std::ifstream(folder + "/file.bin", std::ios::in | std::ios::binary);
    Ogre::FileStreamDataStream theirs(folder + "/file.bin", in, bytes.size(), true);
    ASSERT_EQ(ours.size(), theirs.size());
    // Besides small reads, these sizes sit just below, at and above 4096 and 16384, plus one read
    // larger than both.
    const size_t sizes[] = {1, 2, 4, 7, 100, 4095, 16383, 16384, 16385, 70000};
    for (int step = 0; step < 2000; ++step) {
        const std::string at = "step " + std::to_string(step) + " at " + std::to_string(theirs.tell());
        // Cases 0 and 1 make reads two of five times; 2 reads a line, 3 seeks, and the default
        // skips.
        switch (random() % 5) {
        case 0:
        case 1: {
            const size_t count = sizes[random() % (sizeof sizes / sizeof sizes[0])];
            std::string a(count, '\0'), b(count, '\0');
            const size_t gotA = ours.read(&a[0], count), gotB = theirs.read(&b[0], count);
            ASSERT_EQ(gotA, gotB) << at;
            ASSERT_EQ(a.substr(0, gotA), b.substr(0, gotB)) << at;
            // eof is compared only after a short read, where both streams must have reached the
            // end.
            if (gotB < count) {
                ASSERT_EQ(ours.eof(), theirs.eof()) << at;
            }
            break;
        }
        case 2:
            ASSERT_EQ(ours.getLine(false), theirs.getLine(false)) << at;
            break;
        case 3: {
            // The target may equal the size, seeking to the very end.
            const size_t to = random() % (bytes.size() + 1);
            ours.seek(to);
            theirs.seek(to);
            break;
        }
        default: {
            const long here = long(theirs.tell());
            const long by = long(random() % 40000) - 20000;
            // The target is clamped to the file. For example, from 5000 with by = -20000 the
            // target is 0, so both streams skip -5000.
            const long to = std::max(0L, std::min(long(bytes.size()), here + by));
            ours.skip(to - here);
            theirs.skip(to - here);
        }
        }
        // Positions must agree after every kind of step.
        ASSERT_EQ(ours.tell(), theirs.tell()) << at;
    }
    ours.seek(0);
    EXPECT_EQ(ours.getAsString(), bytes);
}

// Data errors about a description name its file when the bytes come from one
// (a folder or a zip entry of a resource location), else what it describes.
TEST(OgreStreamTest, DataErrorsNameTheFileADescriptionCameFrom) {
    std::string text = "<spline/>";
    Handle<Stream> fromFile(new OgreStream(Ogre::DataStreamPtr(
        new Ogre::MemoryDataStream("splines/path.xml", text.data(), text.size(), false, true))));
    Handle<Stream> fromMemory(new DataManagerStream(text));
    EXPECT_EQ(fromFile->sourceName(), "splines/path.xml");
    // With a source name, the file comes first and the kind and name follow in parentheses; the
    // memory stream has none, so only "kind name" remains.
    EXPECT_EQ(qv::resource::descriptionSource("spline", "path", *fromFile), "splines/path.xml (spline path)");
    EXPECT_EQ(qv::resource::descriptionSource("spline", "path", *fromMemory), "spline path");
}

}  // namespace
