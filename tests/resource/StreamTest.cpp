#include <OGRE/OgreDataStream.h>

#include "ResourceTestEnvironment.h"
#include "Quivrance/Core/InputStream.h"
#include "Quivrance/Resource/DescriptionSource.h"

using qv::core::DataManagerStream;
using qv::core::FileSystemStream;
using qv::core::Handle;
using qv::core::OgreStream;
using qv::core::Stream;

namespace {

const std::string binaryText("\xEF\xBB\xBFhead\0middle\0tail", 19);

TEST(FileSystemStreamTest, ReadAllDeliversTheFileOnceByteForByte) {
    std::string folder = qvtest::makeTempFolder();
    qvtest::writeText(folder + "/data.bin", binaryText);
    Handle<Stream> stream(new FileSystemStream(folder + "/data.bin"));
    EXPECT_EQ(stream->readAll(), binaryText);
    EXPECT_EQ(stream->readAll(), "");
}

TEST(FileSystemStreamTest, EmptyAndMissingFilesGiveEmptyText) {
    std::string folder = qvtest::makeTempFolder();
    qvtest::writeText(folder + "/empty", "");
    EXPECT_EQ(Handle<Stream>(new FileSystemStream(folder + "/empty"))->readAll(), "");
    FileSystemStream missing(folder + "/absent");
    EXPECT_FALSE(missing.isOpen());
    char buffer[4] = {'x', 'x', 'x', 'x'};
    missing.read(buffer, sizeof(buffer));
    EXPECT_EQ(std::string(buffer, 4), std::string(4, '\0'));
    EXPECT_EQ(missing.readAll(), "");
}

TEST(FileSystemStreamTest, ReadAllAfterPiecesReturnsTheRest) {
    std::string folder = qvtest::makeTempFolder();
    qvtest::writeText(folder + "/data.bin", "abcdefgh");
    FileSystemStream stream(folder + "/data.bin");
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
    EXPECT_EQ(stream.readAll(), binaryText);
    EXPECT_EQ(stream.readAll(), binaryText);
}

// An OGRE stream that announces more bytes than it delivers.
class ShortStream : public Ogre::DataStream {
public:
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

TEST(OgreStreamTest, StreamKeepsOgreStreamAliveUntilLastHandle) {
    Ogre::DataStreamPtr memory(new Ogre::MemoryDataStream(const_cast<char*>("xyz"), 3, false, true));
    std::weak_ptr<Ogre::DataStream> watch = memory;
    Handle<Stream> stream(new OgreStream(memory));
    memory.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(stream->readAll(), "xyz");
    stream.release();
    EXPECT_TRUE(watch.expired());
}

// Data errors about a description name its file when the bytes come from one
// (a folder or a zip entry of a resource location), else what it describes.
TEST(OgreStreamTest, DataErrorsNameTheFileADescriptionCameFrom) {
    std::string text = "<spline/>";
    Handle<Stream> fromFile(new OgreStream(Ogre::DataStreamPtr(
        new Ogre::MemoryDataStream("splines/path.xml", text.data(), text.size(), false, true))));
    Handle<Stream> fromMemory(new DataManagerStream(text));
    EXPECT_EQ(fromFile->sourceName(), "splines/path.xml");
    EXPECT_EQ(qv::resource::descriptionSource("spline", "path", *fromFile), "splines/path.xml (spline path)");
    EXPECT_EQ(qv::resource::descriptionSource("spline", "path", *fromMemory), "spline path");
}

}  // namespace
